/*
 * Holds one starter topic purely as compile-time data: a table of items and the topic record that
 * points to it, with no code of its own to run. Each entry gives title, body, order, estimated
 * minutes and task by position, so the fields must stay in the order SeedItem declares them. The
 * raw strings end only at )seed", which lets quotes, parentheses and line breaks stand unescaped;
 * line breaks and indentation inside them are part of the stored text. Order numbers are typed by
 * hand and must stay unique, because the seeding code matches tasks to stored items by them. Some
 * exercises extend earlier ones, such as 10 on 9 and 15 on 12, so moving an entry can break that
 * chain.
 */
#include "seeds/dsa.h"

// The starter curriculum: 19 steps from complexity analysis to greedy algorithms, each
// with a hands-on exercise. Bodies share one shape: an opening, "Topics:" bullets and a
// "Resources:" pointer to the matching lecture of an open university course.

namespace seeds::dsa {

namespace {

// clang-format off
constexpr SeedItem ITEMS[] = {
    {"Complexity Analysis",
     R"seed(Complexity analysis describes how an algorithm's running time and memory grow with its input size, so solutions can be compared before they are run.

Topics:
- Big-O, Big-Ω and Big-Θ: upper, lower and tight bounds
- Common growth rates: O(1) < O(log n) < O(n) < O(n log n) < O(n²) < O(2ⁿ)
- Counting steps in loops and nested loops
- Best, worst and average case
- Amortized cost, e.g. dynamic-array appends
- Space complexity and the call stack

Resources:
- MIT OpenCourseWare 6.006 Introduction to Algorithms (2020), Lecture 1: Algorithms and Computation
- Big-O cheat sheet: https://www.bigocheatsheet.com)seed",
     1, 60,
     R"seed(Give the time complexity of each snippet below in Big-O as a function of n, and justify each answer in one or two sentences.

1. for i in 0..n-1: for j in 0..n-1: total += i * j
2. i = n; while i > 1: i = i / 2
3. for i in 0..n-1: j = 1; while j < n: j = j * 2
4. def f(n): return 1 if n <= 1 else f(n - 1) + f(n - 1)
5. for i in 0..n-1: for j in i..n-1: if a[i] == a[j]: count += 1

Expected shape of an answer: "O(n²) — the outer loop runs n times and the inner loop n times for each of them."

Bonus: give the extra space each snippet uses, counting the call stack of snippet 4.)seed"},
    {"Recursion & Backtracking",
     R"seed(Recursion solves a problem by reducing it to smaller instances of itself until a base case is reached. Backtracking builds a solution one choice at a time and abandons a partial one as soon as it cannot succeed.

Topics:
- Base case, recursive case and the call stack
- Recurrences such as T(n) = 2T(n/2) + O(n) → O(n log n)
- Memoization to avoid solving the same subproblem twice
- The backtracking template: choose → explore → un-choose
- Pruning the search space
  - subsets, permutations, N-Queens

Resources:
- MIT OpenCourseWare 6.006 Introduction to Algorithms (2020), Lecture 15: Recursive Algorithms)seed",
     2, 90,
     R"seed(Implement these functions recursively, without loops and without library helpers for combinations or permutations.

1. power(x, n): xⁿ for an integer n ≥ 0 using O(log n) multiplications. power(2, 10) → 1024.
2. subsets(items): every subset of a list of distinct items. subsets([1, 2, 3]) → 8 subsets, from [] to [1, 2, 3].
3. permutations(s): every ordering of a string of distinct characters. permutations("abc") → abc, acb, bac, bca, cab, cba.
4. n_queens(n): the number of ways to place n queens on an n×n board so that no two attack each other, by backtracking. n_queens(4) → 2, n_queens(8) → 92.

Bonus: print the board of one solution for n = 8.)seed"},
    {"Arrays",
     R"seed(An array stores its elements in one contiguous block of memory, so any element can be read or written by index in constant time. A dynamic array moves to a larger block when it fills up.

Topics:
- Indexing in O(1); inserting or deleting in the middle in O(n)
- Dynamic arrays: doubling the capacity gives O(1) amortized append
- Two-pointer and sliding-window techniques
- Prefix sums: range sums in O(1) after O(n) preprocessing
- Two-dimensional arrays and row-major order

Resources:
- MIT OpenCourseWare 6.006 Introduction to Algorithms (2020), Lecture 2: Data Structures and Dynamic Arrays)seed",
     3, 60,
     R"seed(Implement a dynamic array class on top of a fixed-size array, without using your language's built-in growable list.

1. get(i) and set(i, value) in O(1), raising an error for an index out of range.
2. push(value) with capacity doubling, O(1) amortized, and pop() returning the last element.
3. insert(i, value) and remove(i), shifting the other elements, in O(n).
4. Halve the capacity when the array becomes one quarter full.

Test: starting empty with capacity 1, push 1 to 10, then remove(0) and insert(3, 99). The contents are 2 3 4 99 5 6 7 8 9 10 and the capacity is 16.

Bonus: explain why shrinking at one half full instead of one quarter can make alternating push and pop calls cost O(n) each.)seed"},
    {"Linked Lists",
     R"seed(A linked list keeps each element in a node that points to the next node (and, if doubly linked, to the previous one), trading O(1) indexing for cheap insertion and removal at a known node.

Topics:
- Singly vs. doubly linked lists; head and tail pointers
- Insert and delete at a known node in O(1); search in O(n)
- Classic techniques:
  - reversing a list in place
  - fast and slow pointers for the middle node and for cycles
- Arrays vs. linked lists: cache locality, memory overhead

Resources:
- MIT OpenCourseWare 6.006 Introduction to Algorithms (2020), Lecture 2: Data Structures and Dynamic Arrays)seed",
     4, 90,
     R"seed(Implement a singly linked list of integers with your own node type (no library list or deque).

1. push_front, push_back and pop_front, all in O(1) (keep a tail pointer).
2. reverse() in place, in O(n) time and O(1) extra space. 1 → 2 → 3 → 4 becomes 4 → 3 → 2 → 1.
3. middle(): the middle node found with fast and slow pointers; for an even length, the second of the two middle nodes. For 1 → 2 → 3 → 4 it is 3.
4. has_cycle(): detect a cycle with Floyd's algorithm in O(1) extra space.
5. merge_sorted(a, b): merge two sorted lists by relinking their nodes, without allocating new ones. 1 → 4 → 6 and 2 → 3 → 7 give 1 → 2 → 3 → 4 → 6 → 7.)seed"},
    {"Stacks",
     R"seed(A stack is a last-in, first-out (LIFO) collection: elements are added and removed at the same end, the top. Function calls, undo histories and expression parsers all rely on one.

Topics:
- push, pop and peek in O(1)
- Implementations backed by an array or by a linked list
- The call stack, and turning recursion into iteration
- Checking balanced brackets; evaluating postfix (RPN) expressions
- Monotonic stacks for “next greater element” problems

Resources:
- MIT OpenCourseWare 6.006 Introduction to Algorithms (2020), Lecture 2: Data Structures and Dynamic Arrays)seed",
     5, 45,
     R"seed(Implement a stack on top of an array, then use it to solve three problems; do not use a library stack.

1. A stack with push, pop, peek and is_empty, all O(1); pop and peek on an empty stack raise an error.
2. is_balanced(s): whether the brackets ()[]{} in s are balanced. "{[()]}" → true, "([)]" → false, "((" → false.
3. eval_rpn(tokens): evaluate a postfix expression with + - * and integer division. ["2", "1", "+", "3", "*"] → 9.
4. next_greater(a): for each element, the next larger element to its right, or -1, in O(n) with a monotonic stack. [2, 1, 2, 4, 3] → [4, 2, 4, -1, -1].

Bonus: a MinStack whose get_min() runs in O(1).)seed"},
    {"Queues",
     R"seed(A queue is a first-in, first-out (FIFO) collection: elements join at the back and leave from the front. Queues model waiting lines, buffer data between producers and consumers, and drive breadth-first search.

Topics:
- enqueue and dequeue in O(1)
- Circular (ring) buffers over a fixed-size array
- Deques: insertion and removal at both ends
- A queue made of two stacks, O(1) amortized per operation
- Sliding-window maximum with a monotonic deque

Resources:
- MIT OpenCourseWare 6.006 Introduction to Algorithms (2020), Lecture 2: Data Structures and Dynamic Arrays)seed",
     6, 45,
     R"seed(Build a queue in three ways, without library queue or deque types.

1. A circular-buffer queue of fixed capacity k with enqueue, dequeue, front, is_empty and is_full, all O(1); enqueue on a full queue returns false.
2. A queue built from two stacks with O(1) amortized enqueue and dequeue. Explain in two sentences why the amortized cost is constant.
3. window_max(a, k): the maximum of every window of k consecutive elements, in O(n) with a deque of indices. window_max([1, 3, -1, -3, 5, 3, 6, 7], 3) → [3, 3, 5, 5, 6, 7].

Bonus: let the circular buffer grow when it is full, keeping the elements in order.)seed"},
    {"Hash Tables",
     R"seed(A hash table maps keys to values by turning each key into an array index with a hash function, which gives insertion, lookup and deletion in O(1) time on average.

Topics:
- Hash functions: deterministic, evenly spread; hashing strings
- Collisions:
  - separate chaining with a list per bucket
  - open addressing with linear or quadratic probing
- Load factor α = n / m, resizing and rehashing
- The O(n) worst case when many keys collide
- Sets and maps built on hash tables; counting frequencies

Resources:
- MIT OpenCourseWare 6.006 Introduction to Algorithms (2020), Lecture 4: Hashing)seed",
     7, 90,
     R"seed(Implement a hash map from string keys to integers with separate chaining, without your language's built-in map or dictionary.

1. put(key, value), get(key) and remove(key) in O(1) average time; get on a missing key returns nothing.
2. Your own string hash function (for example a polynomial rolling hash) reduced modulo the number of buckets.
3. Double the number of buckets and rehash every entry when the load factor exceeds 0.75.
4. Use your map to solve two_sum(a, target): the indices of the two numbers that add up to target, in O(n). two_sum([2, 7, 11, 15], 9) → (0, 1).

Bonus: switch to open addressing with linear probing, handling remove with tombstones.)seed"},
    {"Binary Trees",
     R"seed(A binary tree is a hierarchy of nodes in which every node has at most two children, left and right. Trees represent hierarchies and expressions, and they are the skeleton of many faster data structures.

Topics:
- Terminology: root, leaf, height, depth, subtree
- Full, complete and perfect binary trees
- Depth-first traversals: pre-order, in-order, post-order
- Level-order (breadth-first) traversal with a queue
- Recursive size, height and balance checks in O(n)

Resources:
- MIT OpenCourseWare 6.006 Introduction to Algorithms (2020), Lecture 6: Binary Trees, Part 1)seed",
     8, 60,
     R"seed(Define a binary tree node with a value and left and right children, and implement the following; write part 1 both recursively and iteratively.

1. preorder, inorder and postorder traversals returning lists of values.
2. level_order(root): a list of levels, each a list of values. For root 1 with children 2 and 3, where 2 has children 4 and 5, the result is [[1], [2, 3], [4, 5]].
3. height(root): an empty tree has height -1, a single node height 0.
4. is_balanced(root): whether the subtrees of every node differ in height by at most one, in O(n).
5. lowest_common_ancestor(root, a, b). In the tree above it is 2 for 4 and 5, and 1 for 4 and 3.)seed"},
    {"Binary Search Trees",
     R"seed(A binary search tree keeps its keys in order: every key in a node's left subtree is smaller than the node's key and every key in its right subtree is larger, so every operation follows one path down from the root.

Topics:
- search, insert and delete in O(h), where h is the height
- Deleting a node with two children via its in-order successor
- In-order traversal visits the keys in sorted order
- Minimum, maximum, predecessor and successor
- Degenerate trees: inserting sorted keys makes h = n

Resources:
- MIT OpenCourseWare 6.006 Introduction to Algorithms (2020), Lecture 6: Binary Trees, Part 1)seed",
     9, 60,
     R"seed(Implement a binary search tree of integer keys.

1. insert(key), ignoring duplicates, and contains(key), both in O(h).
2. delete(key) for all three cases: a leaf, a node with one child, and a node with two children (replaced by its in-order successor).
3. floor(key) and ceiling(key): the largest stored key ≤ key and the smallest stored key ≥ key, or nothing. After inserting 8, 3, 10, 1, 6, 14, 4, 7: floor(5) → 4 and ceiling(11) → 14.
4. is_valid_bst(root): check the ordering with min/max bounds passed down the tree, not by comparing parents with their children only.

Bonus: kth_smallest(k) in O(h) by keeping the subtree size in every node.)seed"},
    {"Balanced Trees (AVL + Trie)",
     R"seed(Self-balancing search trees such as AVL trees keep their height at O(log n) by rotating nodes after every update. A trie is a tree keyed by characters: it stores strings so that a lookup depends on the key's length, not on how many keys are stored.

Topics:
- The AVL balance factor and the four rotation cases: LL, RR, LR, RL
- Guaranteed O(log n) search, insert and delete
- Tries: insert and search in O(L) for a key of length L
- Prefix queries and autocomplete

Resources:
- MIT OpenCourseWare 6.006 Introduction to Algorithms (2020), Lecture 7: Binary Trees, Part 2: AVL)seed",
     10, 90,
     R"seed(Part A, AVL tree: extend your binary search tree so that it stays balanced.

1. Store the height in every node and compute the balance factor.
2. Implement rotate_left and rotate_right and use them to rebalance after insert in all four cases (LL, RR, LR, RL).
3. Insert the keys 1 to 1000 in increasing order and check that the height stays below 1.44 · log₂(n + 2), about 14 here.

Part B, trie of lowercase words:

4. insert(word), search(word) and starts_with(prefix), each in O(L).
5. words_with_prefix(prefix) in alphabetical order. After inserting "car", "card", "care" and "cat", words_with_prefix("car") → car, card, care.

Bonus: delete(word), removing the nodes no other word uses.)seed"},
    {"Heaps / Priority Queues",
     R"seed(A binary heap is a complete binary tree stored in an array in which every parent precedes its children, so the smallest (or largest) element is always at the root. It is the usual priority queue.

Topics:
- Array layout: the children of i are at 2i + 1 and 2i + 2, its parent at ⌊(i − 1) / 2⌋
- insert (sift up) and extract-min (sift down) in O(log n); peek in O(1)
- Building a heap from n elements in O(n)
- Heapsort in O(n log n) time and O(1) extra space
- Top-k elements and merging k sorted lists

Resources:
- MIT OpenCourseWare 6.006 Introduction to Algorithms (2020), Lecture 8: Binary Heaps)seed",
     11, 60,
     R"seed(Implement a binary min-heap on an array, without library heap or priority-queue helpers.

1. push(x) with sift-up and pop() with sift-down, both O(log n); peek() in O(1).
2. heapify(a): build a heap from an unsorted array in O(n) by sifting down from the last parent.
3. heapsort(a) in place, in O(n log n) time and O(1) extra space. heapsort([5, 2, 9, 1, 5, 6]) → [1, 2, 5, 5, 6, 9].
4. k_largest(a, k) with a min-heap of size k, in O(n log k). k_largest([3, 2, 1, 5, 6, 4], 2) → [5, 6] in any order.

Bonus: merge k sorted lists with a heap in O(N log k), where N is the total number of elements.)seed"},
    {"Graphs",
     R"seed(A graph is a set of vertices joined by edges, which may be directed or undirected and weighted or unweighted. Graphs model maps, networks and dependencies.

Topics:
- Vocabulary: vertex, edge, degree, path, cycle, connected component
- Directed vs. undirected, weighted vs. unweighted; DAGs
- Representations:
  - adjacency list — O(V + E) space
  - adjacency matrix — O(V²) space, O(1) edge lookup
- Sparse vs. dense graphs, and choosing a representation

Resources:
- MIT OpenCourseWare 6.006 Introduction to Algorithms (2020), Lecture 9: Breadth-First Search (graph basics))seed",
     12, 60,
     R"seed(Write a Graph class; the graph-traversal exercise later builds on it.

1. Directed or undirected, chosen in the constructor, with vertices 0 to n − 1 and an optional weight per edge (default 1).
2. add_edge(u, v, w), remove_edge(u, v), has_edge(u, v) and neighbours(u), stored as adjacency lists.
3. degree(u) for undirected graphs; in_degree(u) and out_degree(u) for directed ones.
4. to_matrix(): the adjacency matrix, with 0 for a missing edge.
5. from_edge_list(n, edges, directed): build a graph from a list of (u, v) or (u, v, w) tuples.

Test: for the undirected graph with edges (0, 1), (0, 2), (1, 2), (2, 3), degree(2) → 3 and neighbours(3) → [2].)seed"},
    {"Sorting Algorithms",
     R"seed(Sorting puts elements in order and underpins searching, deduplication and much more. Comparison sorts need Ω(n log n) comparisons in the worst case; counting sorts beat that for small integer keys.

Topics:
- Simple O(n²) sorts: selection, insertion, bubble
- Merge sort: divide and conquer, O(n log n), stable, O(n) extra space
- Quicksort: partitioning, O(n log n) on average, O(n²) in the worst case
- Non-comparison sorts: counting sort and radix sort in O(n + k)

Resources:
- MIT OpenCourseWare 6.006 Introduction to Algorithms (2020), Lectures 3 and 5: Sorting)seed",
     13, 120,
     R"seed(Implement each sort yourself, without calling a library sort, and test it on an empty array, one element, sorted input, reversed input and input with duplicates.

1. insertion_sort(a), in place: O(n²) in the worst case and O(n) on sorted input.
2. merge_sort(a), stable, O(n log n).
3. quick_sort(a), in place, with a random pivot and Lomuto or Hoare partitioning, O(n log n) on average.
4. counting_sort(a, k) for integers from 0 to k, O(n + k).

For [5, 2, 4, 6, 1, 3] every function returns [1, 2, 3, 4, 5, 6].

Bonus: count the comparisons each comparison sort makes on 10 000 random integers and compare the counts with n log₂ n.)seed"},
    {"Searching Algorithms",
     R"seed(Searching finds an element, or the position where it belongs, in a collection. Unsorted data leaves no shortcut beyond looking at every element; on sorted data, binary search halves the remaining candidates at every step.

Topics:
- Linear search in O(n)
- Binary search on sorted arrays in O(log n), iterative and recursive
- Lower and upper bounds: the first and last position of a value
- Binary search on the answer for monotonic conditions
- Off-by-one pitfalls and loop invariants

Resources:
- MIT OpenCourseWare 6.006 Introduction to Algorithms (2020), Lecture 3: Sets and Sorting)seed",
     14, 45,
     R"seed(Implement these searches on sorted arrays of integers without library search helpers; each must run in O(log n).

1. binary_search(a, x): the index of x, or -1, written iteratively.
2. lower_bound(a, x) and upper_bound(a, x): the first index whose element is ≥ x, and > x. For a = [1, 2, 2, 2, 5, 7]: lower_bound(a, 2) → 1, upper_bound(a, 2) → 4, lower_bound(a, 6) → 5.
3. search_rotated(a, x) in an ascending array rotated at an unknown point. search_rotated([4, 5, 6, 7, 0, 1, 2], 0) → 4.
4. integer_sqrt(n): the largest integer r with r² ≤ n, by binary search on the answer. integer_sqrt(27) → 5.

Bonus: state the loop invariant of part 1 and show that the loop ends.)seed"},
    {"Graph Traversals (BFS + DFS)",
     R"seed(Breadth-first search explores a graph level by level from a start vertex; depth-first search follows one path as far as it goes before backtracking. Both visit every reachable vertex and edge in O(V + E).

Topics:
- BFS with a queue; fewest-edge paths in unweighted graphs
- DFS with recursion or an explicit stack
- Visited sets and cycle detection
- Connected components and reachability
- Topological order of a DAG: DFS finishing times or Kahn's algorithm

Resources:
- MIT OpenCourseWare 6.006 Introduction to Algorithms (2020), Lecture 9: Breadth-First Search, and Lecture 10: Depth-First Search)seed",
     15, 90,
     R"seed(Extend the Graph class from the Graphs exercise with traversals, each in O(V + E).

1. bfs(start): the vertices in the order visited, taking neighbours in increasing order.
2. shortest_path(s, t): a path from s to t with the fewest edges, as a list of vertices, or nothing when t is unreachable.
3. dfs(start), once recursively and once with an explicit stack, producing the same order.
4. connected_components(): a list of vertex sets of an undirected graph.
5. topological_sort(): an order of a directed acyclic graph, raising an error when the graph has a cycle.

Test: with directed edges 0→1, 0→2, 1→3, 2→3, topological_sort() → [0, 1, 2, 3] or [0, 2, 1, 3].)seed"},
    {"Shortest Path Algorithms",
     R"seed(Shortest-path algorithms find the cheapest route between vertices of a weighted graph. Non-negative weights allow Dijkstra's greedy method; negative weights need Bellman-Ford.

Topics:
- Relaxation and the shortest-path tree
- Dijkstra with a binary heap: O((V + E) log V), non-negative weights only
- Bellman-Ford in O(V · E), with negative-cycle detection
- DAG shortest paths in O(V + E) via topological order
- All pairs: Floyd-Warshall in O(V³)

Resources:
- MIT OpenCourseWare 6.006 Introduction to Algorithms (2020), Lectures 11–13: Weighted Shortest Paths, Bellman-Ford and Dijkstra)seed",
     16, 90,
     R"seed(Implement shortest-path algorithms for a weighted directed graph given as adjacency lists.

1. dijkstra(graph, s) with a binary heap in O((V + E) log V), returning the distance to every vertex (infinity when unreachable) and a predecessor map.
2. path_to(pred, t): rebuild the path to t from the predecessor map.
3. bellman_ford(graph, s) in O(V · E), reporting a negative cycle reachable from s.
4. Show with a three-vertex example why Dijkstra can return a wrong distance when a weight is negative.

Test: with edges A→B 4, A→C 1, C→B 2, B→D 1, C→D 5, the distances from A are A 0, B 3, C 1, D 4, and the path to D is A → C → B → D.)seed"},
    {"Minimum Spanning Trees",
     R"seed(A minimum spanning tree connects all vertices of a connected, undirected, weighted graph with the smallest possible total edge weight and without cycles. Network design and clustering use it.

Topics:
- The cut property, and why the greedy choice is safe
- Kruskal: sort the edges, join components with union-find, O(E log E)
- Prim: grow one tree with a priority queue, O(E log V)
- Union-find with union by rank and path compression
- Spanning forests of disconnected graphs

Resources:
- MIT OpenCourseWare 6.046J Design and Analysis of Algorithms (2015), lecture Greedy Algorithms: Minimum Spanning Tree)seed",
     17, 60,
     R"seed(Implement both classic MST algorithms for a connected, undirected, weighted graph with vertices 0 to n − 1.

1. A union-find structure with find (path compression) and union (by rank), in near-constant amortized time.
2. kruskal(n, edges): the edges of the MST and its total weight, in O(E log E).
3. prim(graph, start) with a priority queue in O(E log V); check that it gives the same total weight as Kruskal.
4. Test both: for the edges (0, 1, 4), (0, 2, 3), (1, 2, 1), (1, 3, 2), (2, 3, 4), (3, 4, 2) the MST weighs 8.

Bonus: return a minimum spanning forest when the graph is disconnected.)seed"},
    {"Dynamic Programming",
     R"seed(Dynamic programming solves problems whose best solutions are built from those of overlapping subproblems, solving each subproblem once and storing its answer.

Topics:
- Optimal substructure and overlapping subproblems
- Top-down memoization vs. bottom-up tabulation
- Defining states and transitions; rebuilding the solution
- Classic problems:
  - Fibonacci, climbing stairs, coin change
  - longest common subsequence, edit distance
  - 0/1 knapsack in O(n · W)

Resources:
- MIT OpenCourseWare 6.006 Introduction to Algorithms (2020), Lectures 15–18: Recursive Algorithms and Dynamic Programming)seed",
     18, 120,
     R"seed(Solve each problem with dynamic programming. Before the code, state the subproblem, the recurrence and the base cases in a comment.

1. fib(n) top-down with memoization, and bottom-up in O(1) space. fib(50) → 12586269025.
2. coin_change(coins, amount): the fewest coins that make amount, or -1. coin_change([1, 2, 5], 11) → 3.
3. lcs(a, b): the length of a longest common subsequence and one such subsequence. lcs("ABCBDAB", "BDCABA") → 4, for example "BCBA".
4. knapsack(weights, values, W): the best total value of a 0/1 knapsack in O(n · W). Weights [1, 3, 4, 5], values [1, 4, 5, 7] and W = 7 give 9.
5. edit_distance(a, b). edit_distance("kitten", "sitting") → 3.)seed"},
    {"Greedy Algorithms",
     R"seed(A greedy algorithm builds a solution step by step, always taking the choice that looks best at the moment. It is fast and simple, but correct only when the greedy-choice property holds.

Topics:
- The greedy-choice property and optimal substructure
- Proofs by exchange argument and by “staying ahead”
- Interval scheduling: take the activity that finishes first
- Huffman coding for optimal prefix codes
- When greedy fails: coins {1, 3, 4} for the amount 6

Resources:
- MIT OpenCourseWare 6.046J Design and Analysis of Algorithms (2015), Lecture 1: Interval Scheduling)seed",
     19, 60,
     R"seed(Solve these problems greedily and, for each, argue briefly why the greedy choice is safe.

1. max_activities(intervals): the largest number of non-overlapping intervals, choosing by earliest finish, in O(n log n). For (1, 4), (3, 5), (0, 6), (5, 7), (3, 9), (5, 9), (6, 10), (8, 11), (8, 12), (2, 14), (12, 16) the answer is 4.
2. fractional_knapsack(items, W) where items may be split. Items (value, weight) (60, 10), (100, 20), (120, 30) and W = 50 give 240.
3. huffman_codes(freqs): an optimal prefix code built with a min-heap.
4. Show that greedy coin change fails for coins {1, 3, 4} and amount 6, and give the optimal answer.

Bonus: min_platforms(arrivals, departures): the fewest platforms a station needs.)seed"},
};
// clang-format on

} // namespace

// The name doubles as the key that tells whether a user has this topic: change it and accounts
// holding the old name count as not seeded and can get a second topic. Edits to the other fields
// or to ITEMS reach only topics inserted afterwards, since an existing one is never updated by the
// seeding code. The span copies nothing; it views ITEMS, which lives as long as the program, and
// takes its length from the array, so a new entry is included without a count to adjust. The 19
// entries add up to 1395 estimated minutes, and each has a task.
const SeedTopic DSA_SEED{
    "Data Structures & Algorithms",
    "Core data structures and algorithms: the fundamentals of algorithm analysis, essential data structures and "
    "algorithm design patterns — drawn from MIT OCW.",
    "#1A73E8",
    std::span<const SeedItem>(ITEMS),
};

} // namespace seeds::dsa
