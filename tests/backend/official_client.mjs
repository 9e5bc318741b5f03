// The official JavaScript client (@supabase/supabase-js, pinned by package-lock.json)
// against the local backend: the calls an app written with it makes beyond ours (counts,
// or/and groups, embedded resources, defaults for missing keys, CSV, functions, account
// changes) and the subset our own client uses. Run by CTest with TW_LOCALBASE_ENV naming
// the fixture's env file: node tests/backend/official_client.mjs
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

let createClient;
try {
    ({ createClient } = await import('@supabase/supabase-js'));
} catch (error) {
    console.error(`@supabase/supabase-js is not installed (${error.message}): run scripts/setup.sh`);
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
const url = env.SUPABASE_URL;
const key = env.SUPABASE_KEY;

const newClient = () =>
    createClient(url, key, { auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false } });
const unique = () => `${Date.now()}-${Math.random().toString(36).slice(2, 8)}`;
const password = 'secret-pass-1';

// Every call's answer: data, or the error the test names.
function ok(result, what) {
    assert.equal(result.error, null, `${what}: ${JSON.stringify(result.error)}`);
    return result.data;
}

async function signedIn(name) {
    const client = newClient();
    const email = `${name}-${unique()}@example.test`;
    const { data, error } = await client.auth.signUp({ email, password, options: { data: { name } } });
    assert.equal(error, null, `sign-up of ${name}: ${error && error.message}`);
    assert.ok(data.session, 'sign-up gives a session');
    return { client, email, id: data.user.id };
}

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

// --- the account and its data, shared by the tests below
const owner = await signedIn('owner');
const other = await signedIn('other');
const db = owner.client;

const topics = ok(
    await db
        .from('topics')
        .insert([
            { name: 'Alpha', color: '#111111', description: '' },
            { name: 'Beta', color: '#222222', description: '' },
            { name: 'Gamma, with a comma', color: '#333333', description: 'a "quoted" word' },
        ])
        .select(),
    'topics',
);
const [alpha, beta, gamma] = topics;
const items = ok(
    await db
        .from('roadmap_items')
        .insert([
            { topic_id: alpha.id, title: 'A1', item_order: 1, is_done: true },
            { topic_id: alpha.id, title: 'A2', item_order: 2, is_done: false },
            { topic_id: alpha.id, title: 'A3', item_order: 3, is_done: true },
            { topic_id: beta.id, title: 'B1', item_order: 1, is_done: false },
        ])
        .select(),
    'items',
);
ok(await db.from('comprehension_tasks').insert({ item_id: items[0].id, body: 'Explain A1' }), 'task');
ok(await db.from('daily_schedules').insert({ topic_id: alpha.id, minutes_per_day: 45 }), 'budget');
const otherTopic = ok(await other.client.from('topics').insert({ name: 'Not yours' }).select().single(), 'other');

// --- counts
test('an exact count comes with a page of rows', async () => {
    const r = await db.from('roadmap_items').select('*', { count: 'exact' }).order('id').limit(2);
    assert.equal(r.error, null);
    assert.equal(r.count, 4);
    assert.equal(r.data.length, 2);
    assert.equal(r.status, 206); // a part of the rows
});

test('planned and estimated counts are numbers', async () => {
    for (const count of ['planned', 'estimated']) {
        const r = await db.from('roadmap_items').select('id', { count });
        assert.equal(r.error, null, count);
        assert.equal(typeof r.count, 'number', count);
        assert.ok(r.count >= 0, count);
    }
    const estimated = await db.from('roadmap_items').select('id', { count: 'estimated' });
    assert.equal(estimated.count, 4); // no row cap: estimated is exact
});

test('a HEAD request counts without rows', async () => {
    const r = await db.from('roadmap_items').select('*', { count: 'exact', head: true }).eq('is_done', true);
    assert.equal(r.error, null);
    assert.equal(r.data, null);
    assert.equal(r.count, 2);
});

test('a counted delete tells how many rows went', async () => {
    const extra = ok(
        await db
            .from('topics')
            .insert([{ name: 'x1' }, { name: 'x2' }, { name: 'x3' }], { defaultToNull: false })
            .select('id'),
        'extra topics',
    );
    const r = await db
        .from('topics')
        .delete({ count: 'exact' })
        .in(
            'id',
            extra.map((t) => t.id),
        );
    assert.equal(r.error, null);
    assert.equal(r.count, 3);
    const none = await db.from('topics').delete({ count: 'exact' }).eq('id', otherTopic.id);
    assert.equal(none.count, 0); // another user's row is not there to delete
});

test('a counted read of nothing', async () => {
    const r = await db.from('topics').select('*', { count: 'exact' }).eq('name', 'no such topic');
    assert.deepEqual(r.data, []);
    assert.equal(r.count, 0);
});

// --- or and and groups
test('or() with a nested and()', async () => {
    const names = ok(
        await db
            .from('topics')
            .select('name')
            .or('name.eq.Alpha,and(color.eq.#222222,name.like.B*)')
            .order('name'),
        'or',
    ).map((t) => t.name);
    assert.deepEqual(names, ['Alpha', 'Beta']);
});

test('not.or, quoted values and in lists inside a group', async () => {
    const names = ok(
        await db.from('topics').select('name').not('name', 'in', '("Alpha","Beta")').order('name'),
        'not in',
    ).map((t) => t.name);
    assert.deepEqual(names, ['Gamma, with a comma']);
    const quoted = ok(
        await db.from('topics').select('name').or('name.eq."Gamma, with a comma",id.in.(0,-1)'),
        'quoted',
    );
    assert.deepEqual(
        quoted.map((t) => t.name),
        ['Gamma, with a comma'],
    );
    const grouped = ok(
        await db.from('roadmap_items').select('title').or('and(is_done.is.true,item_order.gt.1),title.eq.B1').order('title'),
        'and inside or',
    );
    assert.deepEqual(
        grouped.map((i) => i.title),
        ['A3', 'B1'],
    );
});

test('and= and not.and= at the top, as PostgREST takes them', async () => {
    // The client writes groups through or(); and= is the same grammar, sent by hand here.
    const { data } = await db.auth.getSession();
    const read = async (query) => {
        const res = await fetch(`${url}/rest/v1/roadmap_items?select=title&order=title&${query}`, {
            headers: { apikey: key, Authorization: `Bearer ${data.session.access_token}` },
        });
        assert.equal(res.status, 200, query);
        return (await res.json()).map((i) => i.title);
    };
    assert.deepEqual(await read('and=(is_done.is.true,or(title.eq.A1,item_order.gt.2))'), ['A1', 'A3']);
    assert.deepEqual(await read(`topic_id=eq.${alpha.id}&not.and=(is_done.is.true,item_order.lt.2)`), ['A2', 'A3']);
});

test('a group the server cannot parse is a 400', async () => {
    const r = await db.from('topics').select('name').or('name.eq.Alpha,and(');
    assert.equal(r.status, 400);
    assert.equal(r.error.code, 'PGRST100');
});

// --- embedded resources
test('a topic with its items, filtered and ordered on the items', async () => {
    const rows = ok(
        await db
            .from('topics')
            .select('name, roadmap_items(title, item_order)')
            .eq('id', alpha.id)
            .eq('roadmap_items.is_done', true)
            .order('item_order', { referencedTable: 'roadmap_items', ascending: false }),
        'embed',
    );
    assert.deepEqual(rows, [
        {
            name: 'Alpha',
            roadmap_items: [
                { title: 'A3', item_order: 3 },
                { title: 'A1', item_order: 1 },
            ],
        },
    ]);
});

test('select=*,roadmap_items(*) with a limit on the embedded rows', async () => {
    const rows = ok(
        await db
            .from('topics')
            .select('*, roadmap_items(*)')
            .in('id', [alpha.id, gamma.id])
            .order('id')
            .limit(1, { referencedTable: 'roadmap_items' }),
        'star embed',
    );
    assert.equal(rows.length, 2);
    assert.equal(rows[0].color, '#111111');
    assert.equal(rows[0].roadmap_items.length, 1);
    assert.deepEqual(rows[1].roadmap_items, []);
});

test('an item with its topic, an alias, and a budget as one object', async () => {
    const item = ok(
        await db.from('roadmap_items').select('title, topic:topics(name)').eq('id', items[3].id).single(),
        'to-one',
    );
    assert.deepEqual(item, { title: 'B1', topic: { name: 'Beta' } });
    const withBudget = ok(
        await db.from('topics').select('name, daily_schedules(minutes_per_day)').in('id', [alpha.id, beta.id]).order('id'),
        'one-to-one',
    );
    assert.deepEqual(withBudget, [
        { name: 'Alpha', daily_schedules: { minutes_per_day: 45 } },
        { name: 'Beta', daily_schedules: null },
    ]);
});

test('nested embedding and an inner join', async () => {
    const rows = ok(
        await db
            .from('topics')
            .select('name, roadmap_items!inner(title, comprehension_tasks(body))')
            .eq('roadmap_items.title', 'A1'),
        'inner',
    );
    assert.deepEqual(rows, [
        { name: 'Alpha', roadmap_items: [{ title: 'A1', comprehension_tasks: [{ body: 'Explain A1' }] }] },
    ]);
    const orEmbedded = ok(
        await db
            .from('topics')
            .select('name, roadmap_items(title)')
            .eq('id', alpha.id)
            .or('title.eq.A2,title.eq.A3', { referencedTable: 'roadmap_items' })
            .order('title', { referencedTable: 'roadmap_items' }),
        'or on embedded',
    );
    assert.deepEqual(
        orEmbedded[0].roadmap_items.map((i) => i.title),
        ['A2', 'A3'],
    );
});

test('embedding keeps other users rows out', async () => {
    const theirs = ok(await other.client.from('roadmap_items').select('title, topics(name)'), 'other embed');
    assert.deepEqual(theirs, []);
    const mine = ok(await other.client.from('topics').select('name, roadmap_items(title)'), 'other topics');
    assert.deepEqual(mine, [{ name: 'Not yours', roadmap_items: [] }]);
});

test('an unknown embedded table is a 400', async () => {
    const r = await db.from('topics').select('name, nowhere(*)');
    assert.equal(r.status, 400);
    assert.equal(r.error.code, 'PGRST200');
});

// --- defaults for missing keys
test('defaultToNull: false gives left-out columns their defaults', async () => {
    const rows = ok(
        await db
            .from('topics')
            .insert([{ name: 'With colour', color: '#444444' }, { name: 'Default colour' }], { defaultToNull: false })
            .select('name, color')
            .order('name'),
        'missing=default',
    );
    assert.deepEqual(rows, [
        { name: 'Default colour', color: '#1A73E8' },
        { name: 'With colour', color: '#444444' },
    ]);
    const nulls = await db.from('topics').insert([{ name: 'n1', color: '#555555' }, { name: 'n2' }]);
    assert.equal(nulls.error.code, '23502'); // without it the left-out colour is null, which the column refuses
});

test('an upsert with defaultToNull: false', async () => {
    const tip = `tip-${unique()}`;
    for (let round = 0; round < 2; ++round) {
        ok(
            await db
                .from('dismissed_tips')
                .upsert([{ user_id: owner.id, tip_id: tip }, { tip_id: `${tip}-b` }], {
                    onConflict: 'user_id,tip_id',
                    defaultToNull: false,
                }),
            `upsert ${round}`,
        );
    }
    const tips = ok(await db.from('dismissed_tips').select('tip_id').like('tip_id', `${tip}*`).order('tip_id'), 'tips');
    assert.deepEqual(
        tips.map((t) => t.tip_id),
        [tip, `${tip}-b`],
    );
});

// --- CSV
test('csv() answers text with quoted values', async () => {
    const r = await db.from('topics').select('name,color,description').in('id', [alpha.id, gamma.id]).order('id').csv();
    assert.equal(r.error, null);
    assert.equal(typeof r.data, 'string');
    assert.equal(r.data, 'name,color,description\nAlpha,#111111,""\n"Gamma, with a comma",#333333,"a ""quoted"" word"');
});

// --- functions
test('rpc() calls a function with named arguments, by POST and by GET', async () => {
    assert.equal(ok(await db.rpc('owns_topic', { p_topic_id: alpha.id }), 'rpc'), true);
    assert.equal(ok(await db.rpc('owns_topic', { p_topic_id: otherTopic.id }), 'rpc'), false);
    assert.equal(ok(await db.rpc('owns_topic', { p_topic_id: alpha.id }, { get: true }), 'rpc get'), true);
    assert.equal(ok(await db.rpc('schema_version'), 'schema version') >= 3, true);
});

test('rpc() of an unknown function or with unknown arguments is a 404', async () => {
    const missing = await db.rpc('no_such_function');
    assert.equal(missing.status, 404);
    assert.equal(missing.error.code, 'PGRST202');
    const wrongArgs = await db.rpc('owns_topic', { topic: 1 });
    assert.equal(wrongArgs.error.code, 'PGRST202');
});

// --- the account
test('updateUser changes metadata, then the password (ending the other sessions)', async () => {
    const user = await signedIn('changer');
    const elsewhere = newClient();
    ok(await elsewhere.auth.signInWithPassword({ email: user.email, password }), 'second session');
    const named = ok(await user.client.auth.updateUser({ data: { name: 'Renamed', extra: 1 } }), 'metadata');
    assert.equal(named.user.user_metadata.name, 'Renamed');
    assert.equal(named.user.user_metadata.extra, 1);

    const same = await user.client.auth.updateUser({ password });
    assert.equal(same.error.code, 'same_password');
    const short = await user.client.auth.updateUser({ password: '123' });
    assert.equal(short.error.code, 'weak_password');

    ok(await user.client.auth.updateUser({ password: 'another-pass-2' }), 'password');
    assert.equal((await newClient().auth.signInWithPassword({ email: user.email, password })).error.code, 'invalid_credentials');
    ok(await newClient().auth.signInWithPassword({ email: user.email, password: 'another-pass-2' }), 'new password');
    assert.notEqual((await elsewhere.auth.refreshSession()).error, null); // the other session ended
    ok(await user.client.auth.getUser(), 'this session goes on');
});

test('updateUser changes the address', async () => {
    const user = await signedIn('mover');
    const address = `moved-${unique()}@example.test`;
    const moved = ok(await user.client.auth.updateUser({ email: address }), 'email');
    assert.equal(moved.user.email, address);
    ok(await newClient().auth.signInWithPassword({ email: address, password }), 'sign-in at the new address');
    const taken = await user.client.auth.updateUser({ email: owner.email });
    assert.equal(taken.error.code, 'email_exists');
});

test('resetPasswordForEmail is accepted for any address', async () => {
    ok(await newClient().auth.resetPasswordForEmail(owner.email), 'known');
    ok(await newClient().auth.resetPasswordForEmail(`nobody-${unique()}@example.test`), 'unknown');
    const bad = await newClient().auth.resetPasswordForEmail('not an address');
    assert.notEqual(bad.error, null);
});

// --- the subset our own client uses
test('reads: eq, in, order, limit, maybeSingle and single', async () => {
    const rows = ok(
        await db.from('roadmap_items').select('id,title').eq('topic_id', alpha.id).order('item_order').order('id').limit(2),
        'read',
    );
    assert.deepEqual(
        rows.map((r) => r.title),
        ['A1', 'A2'],
    );
    assert.equal(ok(await db.from('topics').select('id').eq('id', -1).maybeSingle(), 'none'), null);
    assert.equal(ok(await db.from('topics').select('name').eq('id', beta.id).maybeSingle(), 'one').name, 'Beta');
    const several = await db.from('topics').select('id').in('id', [alpha.id, beta.id]).single();
    assert.equal(several.error.code, 'PGRST116');
});

test('writes: update with select, upsert on a key, delete', async () => {
    const updated = ok(await db.from('roadmap_items').update({ is_done: true }).eq('id', items[1].id).select(), 'update');
    assert.equal(updated[0].is_done, true);
    const theirs = ok(await db.from('topics').update({ name: 'taken' }).eq('id', otherTopic.id).select(), 'not theirs');
    assert.deepEqual(theirs, []);
    for (const minutes of [20, 50]) {
        ok(
            await db
                .from('daily_schedules')
                .upsert({ topic_id: beta.id, minutes_per_day: minutes, notify_time: '08:30' }, { onConflict: 'topic_id' }),
            'upsert',
        );
    }
    const budget = ok(await db.from('daily_schedules').select('minutes_per_day').eq('topic_id', beta.id).single(), 'budget');
    assert.equal(budget.minutes_per_day, 50);
    ok(await db.from('daily_schedules').delete().eq('topic_id', beta.id), 'delete');
    assert.equal(ok(await db.from('daily_schedules').select('id').eq('topic_id', beta.id).maybeSingle(), 'gone'), null);
});

test('the session: get, refresh, sign out', async () => {
    const user = await signedIn('session');
    const me = ok(await user.client.auth.getUser(), 'user');
    assert.equal(me.user.email, user.email);
    assert.equal(me.user.user_metadata.name, 'session');
    const refreshed = ok(await user.client.auth.refreshSession(), 'refresh');
    assert.ok(refreshed.session.access_token);
    ok(await user.client.from('topics').select('id'), 'read with the refreshed token');
    assert.equal((await user.client.auth.signOut()).error, null);
    assert.equal((await user.client.auth.getUser()).data.user, null);
});

// --- run them, one after the other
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
