// The official JavaScript client's realtime module (@supabase/supabase-js with `ws`, pinned
// by package-lock.json) against the local backend's realtime channel: it subscribes, gets
// its own changes in the payloads it expects, nothing of another account's rows but the key
// of a deleted one, takes a renewed token and leaves, so the wire protocol is the hosted
// one. Run by CTest with TW_LOCALBASE_ENV naming the fixture's env file:
// node tests/backend/official_realtime.mjs
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

let createClient;
let WebSocket;
try {
    ({ createClient } = await import('@supabase/supabase-js'));
    ({ default: WebSocket } = await import('ws'));
} catch (error) {
    console.error(`@supabase/supabase-js or ws is not installed (${error.message}): run scripts/setup.sh`);
    process.exit(1);
}

const envFile = process.env.TW_LOCALBASE_ENV;
if (!envFile) {
    console.error('TW_LOCALBASE_ENV is not set: run this through ctest (the localbase fixture)');
    process.exit(1);
}
const env = Object.fromEntries(
    readFileSync(envFile, 'utf8')
        .split('\n')
        .filter((line) => line.includes('='))
        .map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]),
);

// Node.js 18 has no WebSocket of its own: the client is given the `ws` package's.
const newClient = () =>
    createClient(env.SUPABASE_URL, env.SUPABASE_KEY, {
        auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
        realtime: { transport: WebSocket, timeout: 10000 },
    });
const unique = () => `${Date.now()}-${Math.random().toString(36).slice(2, 8)}`;

function ok(result, what) {
    assert.equal(result.error, null, `${what}: ${JSON.stringify(result.error)}`);
    return result.data;
}

async function signedIn(name) {
    const client = newClient();
    const { data, error } = await client.auth.signUp({
        email: `${name}-${unique()}@example.test`,
        password: 'secret-pass-1',
    });
    assert.equal(error, null, `sign-up of ${name}: ${error && error.message}`);
    return { client, id: data.user.id, session: data.session };
}

// A channel's postgres_changes, kept in arrival order; `until` waits for one that passes.
function subscribe(client, name, bindings) {
    const heard = [];
    const waiting = [];
    let channel = client.channel(name);
    for (const binding of bindings) {
        channel = channel.on('postgres_changes', binding, (payload) => {
            heard.push(payload);
            for (const w of [...waiting]) {
                if (w.test(payload)) {
                    waiting.splice(waiting.indexOf(w), 1);
                    w.resolve(payload);
                }
            }
        });
    }
    const until = (test, what) => {
        const found = heard.find(test);
        if (found) return Promise.resolve(found);
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error(`no change heard: ${what}`)), 10000);
            waiting.push({ test, resolve: (p) => (clearTimeout(timer), resolve(p)) });
        });
    };
    const subscribed = new Promise((resolve, reject) =>
        channel.subscribe((status, error) => {
            if (status === 'SUBSCRIBED') resolve();
            else if (status !== 'CLOSED') reject(new Error(`subscribe: ${status} ${error ? error.message : ''}`));
        }),
    );
    return { channel, heard, until, subscribed };
}

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

const owner = await signedIn('owner');
const other = await signedIn('other');

test('own changes arrive as the client expects them; another account\'s only as a deleted key', async () => {
    const live = subscribe(owner.client, `live-${unique()}`, [
        { event: '*', schema: 'public', table: 'topics' },
        { event: 'INSERT', schema: 'public', table: 'roadmap_items' },
    ]);
    await live.subscribed;

    const [theirs] = ok(await other.client.from('topics').insert({ name: 'Theirs' }).select(), 'their topic');
    ok(await other.client.from('topics').update({ name: 'Theirs, renamed' }).eq('id', theirs.id), 'their update');
    const [mine] = ok(await owner.client.from('topics').insert({ name: 'Mine' }).select(), 'my topic');
    const inserted = await live.until((p) => p.eventType === 'INSERT' && p.new.id === mine.id, 'my insert');
    assert.equal(inserted.schema, 'public');
    assert.equal(inserted.table, 'topics');
    assert.equal(typeof inserted.commit_timestamp, 'string');
    assert.deepEqual(inserted.new, mine);
    assert.deepEqual(inserted.old, {});

    const [item] = ok(
        await owner.client.from('roadmap_items').insert({ topic_id: mine.id, title: 'Step' }).select(),
        'my item',
    );
    const itemHeard = await live.until((p) => p.table === 'roadmap_items', 'my item');
    assert.equal(itemHeard.new.id, item.id);
    assert.equal(itemHeard.new.is_done, false);

    const [renamed] = ok(await owner.client.from('topics').update({ name: 'Mine, renamed' }).eq('id', mine.id).select(), 'rename');
    const updated = await live.until((p) => p.eventType === 'UPDATE', 'my update');
    assert.deepEqual(updated.new, renamed);
    assert.deepEqual(updated.old, { id: mine.id });

    ok(await other.client.from('topics').delete().eq('id', theirs.id), 'their delete');
    ok(await owner.client.from('topics').delete().eq('id', mine.id), 'my delete');
    await live.until((p) => p.eventType === 'DELETE' && p.old.id === mine.id, 'my delete');

    const about = (id) => live.heard.filter((p) => (p.new && p.new.id === id) || (p.old && p.old.id === id));
    const theirsHeard = about(theirs.id).filter((p) => p.table === 'topics');
    assert.equal(theirsHeard.length, 1, JSON.stringify(theirsHeard));
    assert.equal(theirsHeard[0].eventType, 'DELETE');
    assert.deepEqual(theirsHeard[0].old, { id: theirs.id });
    assert.deepEqual(theirsHeard[0].new, {});
    assert.equal(await owner.client.removeChannel(live.channel), 'ok');
});

test('a filter on a column, and a renewed token, as the client sends them', async () => {
    // An account of its own: the client that left its last channel above closes its socket.
    const owner = await signedIn('filter');
    const [first] = ok(await owner.client.from('topics').insert({ name: 'First' }).select(), 'first');
    const [second] = ok(await owner.client.from('topics').insert({ name: 'Second' }).select(), 'second');
    const live = subscribe(owner.client, `filtered-${unique()}`, [
        { event: 'INSERT', schema: 'public', table: 'roadmap_items', filter: `topic_id=eq.${second.id}` },
    ]);
    await live.subscribed;

    // The session is refreshed and the channel told of the new token, as an app with
    // automatic refresh does; the changes keep coming under it.
    const refreshed = ok(await owner.client.auth.refreshSession(), 'refresh');
    await owner.client.realtime.setAuth(refreshed.session.access_token);
    ok(await owner.client.from('roadmap_items').insert({ topic_id: first.id, title: 'Elsewhere' }), 'elsewhere');
    ok(await owner.client.from('roadmap_items').insert({ topic_id: second.id, title: 'Here' }), 'here');
    const heard = await live.until((p) => p.new.title === 'Here', 'the filtered insert');
    assert.equal(heard.new.topic_id, second.id);
    assert.deepEqual(live.heard.map((p) => p.new.title), ['Here']);
    assert.equal(await owner.client.removeChannel(live.channel), 'ok');
});

test('a channel joined with a bad token is refused', async () => {
    const client = newClient();
    client.realtime.setAuth('not-a-token');
    const status = await new Promise((resolve) =>
        client.channel(`refused-${unique()}`).subscribe((s, error) => {
            if (s !== 'CLOSED') resolve({ s, error });
        }),
    );
    assert.equal(status.s, 'CHANNEL_ERROR');
    assert.match(status.error.message, /Invalid JWT Token/);
    client.realtime.disconnect();
});

let failed = 0;
for (const { name, fn } of tests) {
    try {
        await fn();
        console.log(`ok - ${name}`);
    } catch (error) {
        failed += 1;
        console.log(`not ok - ${name}\n  ${String(error && error.stack ? error.stack : error).split('\n').join('\n  ')}`);
    }
}
console.log(`\n${tests.length - failed} of ${tests.length} passed (node ${process.version})`);
process.exit(failed ? 1 : 0);
