-- Changes made on a device reach the project exactly once, whatever the network does.
--
-- * Every table the app adds rows to gets a `client_key`: a UUID the device makes for a
--   new row before sending it. Sending the same insert again (a lost answer, a resend
--   of the HTTP library on a dead connection) finds the row already stored under its key
--   and answers with that row instead of storing a second one.
-- * Ids are the server's alone (`generated always`): no client can pick an id ahead of
--   the sequence and make another account's next inserts fail.
-- * Those tables keep, per column, when the edit that set it was made (`edited_at`,
--   {"column": timestamp}), so that of two devices changing one field the later edit
--   wins, whichever reaches the project last.
-- * `apply_changes(changes)` applies a device's queued changes in order, in one request.
-- * `schema_migrations` names the migrations a project has applied; the app reads it at
--   sign-in and holds its changes back while one it needs is missing. Every later
--   migration adds its own row.
--
-- Running this file again, or on a project that holds data, changes nothing that is
-- there: columns, keys and rows are only added when missing.

-- An edit made by a writer that does not say when (the SQL editor, an older app) counts
-- as made when it is stored. apply_changes says when, by changing edited_at itself.
create or replace function public.stamp_edits() returns trigger
  language plpgsql
  set search_path = ''
as $$
declare
  was constant jsonb := to_jsonb(old) - 'edited_at' - 'updated_at';
  becomes constant jsonb := to_jsonb(new) - 'edited_at' - 'updated_at';
begin
  if new.edited_at is distinct from old.edited_at then
    return new;
  end if;
  new.edited_at := coalesce(old.edited_at, '{}'::jsonb) || coalesce(
    (select jsonb_object_agg(f.key, to_jsonb(now())) from jsonb_each(becomes) f
     where f.value is distinct from was -> f.key),
    '{}'::jsonb);
  return new;
end
$$;

do $$
declare
  change_tables constant text[] := array[
    'topics', 'roadmap_items', 'daily_schedules', 'reminder_settings', 'progress',
    'comprehension_tasks', 'sync_history', 'dismissed_tips'];
  identity_tables constant text[] := array[
    'topics', 'roadmap_items', 'daily_schedules', 'reminder_settings', 'progress',
    'comprehension_tasks', 'sync_history'];
  t text;
begin
  foreach t in array change_tables loop
    -- Rows stored before keep a null key; nulls never clash in a unique constraint.
    execute format('alter table public.%I add column if not exists client_key uuid', t);
    if not exists (select 1 from pg_constraint
                   where conrelid = format('public.%I', t)::regclass and conname = t || '_client_key_key') then
      execute format('alter table public.%I add constraint %I unique (client_key)', t, t || '_client_key_key');
    end if;
    execute format('alter table public.%I add column if not exists edited_at jsonb not null default ''{}''::jsonb', t);
    execute format('create or replace trigger %I before update on public.%I '
                   'for each row execute function public.stamp_edits()', t || '_stamp_edits', t);
  end loop;
  -- Setting it again is harmless; rows keep their ids and the sequences go on.
  foreach t in array identity_tables loop
    execute format('alter table public.%I alter column id set generated always', t);
  end loop;
end
$$;

-- A device's queued changes, applied in the order given; answers with one outcome per
-- change, in that order, and stops after the first change that fails (the rest are
-- not tried, so no later change overtakes it). Runs as the caller: the row-level
-- security policies decide as for any other request. A change is an object:
--
--   op      "insert", "update", "delete" or "upsert"
--   table   a table of this schema with a client_key column
--   key     insert: the new row's client key (a row already stored under it is
--           answered as it stands, never changed); update/delete: the row, when its id
--           is not known yet
--   id      update/delete: the row's id
--   match   upsert, or update/delete of rows without an id: {"column": value, ...},
--           the row's unique values (an upsert's natural key)
--   row     insert/upsert: the values to store; update: only the changed columns
--   refs    {"column": "<client key>"}: the column holds the id of the row stored under
--           that key in the table the column refers to (a new item's new topic); the
--           id replaces the column's value in `row` and in `match`
--   made_at when the change was made (ISO 8601; later than now counts as now): a
--           column keeps a value set by a later edit
--   seq     echoed in the outcome
--
-- Outcomes: {"status":"ok","row":{...}} with the stored row (for a delete "count"
-- instead; "superseded": [...] names the columns a later edit kept), {"status":"gone"}
-- when the row, or one a ref names, does not exist (deleted elsewhere), or
-- {"status":"error","code":"<SQLSTATE>","message":"..."}.
create or replace function public.apply_changes(changes jsonb) returns jsonb
  language plpgsql
  security invoker
  set search_path = ''
as $$
declare
  server_columns constant text[] := array['id', 'client_key', 'edited_at', 'created_at', 'updated_at'];
  change jsonb;
  outcome jsonb;
  results jsonb := '[]'::jsonb;
  op text;
  rel regclass;
  made timestamptz;
  fields jsonb;
  target jsonb;
  row_key uuid;
  ref record;
  parent regclass;
  parent_id bigint;
  existing jsonb;
  stored jsonb;
  applied jsonb;
  superseded jsonb;
  stamps jsonb;
  written jsonb;
  matches text;
  removed bigint;
begin
  if jsonb_typeof(changes) is distinct from 'array' then
    raise exception 'apply_changes takes an array of changes' using errcode = '22023';
  end if;
  for change in select c.value from jsonb_array_elements(changes) c loop
    outcome := null;
    begin
      op := change ->> 'op';
      if op is null or op not in ('insert', 'update', 'delete', 'upsert') then
        raise exception 'unknown change "%"', op using errcode = '22023';
      end if;
      rel := to_regclass(format('public.%I', coalesce(change ->> 'table', '')));
      if rel is null then
        raise exception 'relation "public.%" does not exist', change ->> 'table' using errcode = '42P01';
      end if;
      if not exists (select 1 from pg_attribute a
                     where a.attrelid = rel and a.attname = 'client_key' and not a.attisdropped) then
        raise exception 'changes are not applied to %', rel using errcode = '42501';
      end if;
      made := least(coalesce((change ->> 'made_at')::timestamptz, now()), now());
      row_key := (change ->> 'key')::uuid;
      fields := coalesce(change -> 'row', '{}'::jsonb);
      target := change -> 'match';
      if jsonb_typeof(fields) <> 'object' or (target is not null and jsonb_typeof(target) <> 'object') then
        raise exception '"row" and "match" are objects' using errcode = '22023';
      end if;
      if exists (select 1 from jsonb_object_keys(fields) k where k = any (server_columns)) then
        raise exception 'ids, keys and times are the server''s' using errcode = '22023';
      end if;

      for ref in select r.key as col, r.value as ref_key from jsonb_each_text(coalesce(change -> 'refs', '{}'::jsonb)) r loop
        parent := null;
        parent_id := null;
        select c.confrelid::regclass into parent
          from pg_constraint c join pg_attribute a on a.attrelid = c.conrelid and a.attnum = c.conkey[1]
          where c.conrelid = rel and c.contype = 'f' and cardinality(c.conkey) = 1 and a.attname = ref.col;
        if parent is null then
          raise exception 'column % of % refers to no table', ref.col, rel using errcode = '22023';
        end if;
        execute format('select p.id from %s p where p.client_key = $1', parent) into parent_id using ref.ref_key::uuid;
        if parent_id is null then
          outcome := jsonb_build_object('status', 'gone');
          exit;
        end if;
        if op in ('insert', 'upsert') or fields ? ref.col then
          fields := fields || jsonb_build_object(ref.col, parent_id);
        end if;
        if target ? ref.col then
          target := target || jsonb_build_object(ref.col, parent_id);
        end if;
      end loop;

      if outcome is null and op <> 'insert' then
        if op = 'upsert' then
          if target is null or target = '{}'::jsonb then
            raise exception 'an upsert names its row by "match"' using errcode = '22023';
          end if;
        elsif change ? 'id' then
          target := jsonb_build_object('id', change -> 'id');
        elsif row_key is not null then
          target := jsonb_build_object('client_key', row_key);
        elsif target is null or target = '{}'::jsonb then
          raise exception 'a change names its row by "id", "key" or "match"' using errcode = '22023';
        end if;
        select string_agg(format('t.%I = m.%I', k, k), ' and ') into matches from jsonb_object_keys(target) k;
      end if;

      if outcome is null and op = 'delete' then
        execute format('with gone as (delete from %1$s t using jsonb_populate_record(null::%1$s, $1) m where %2$s '
                       'returning 1) select count(*) from gone', rel, matches)
          into removed using target;
        outcome := jsonb_build_object('status', 'ok', 'count', removed);
      end if;

      if outcome is null then
        existing := null;
        stored := null;
        if op <> 'insert' then
          execute format('select to_jsonb(t.*) from %1$s t, jsonb_populate_record(null::%1$s, $1) m where %2$s '
                         'limit 1 for update of t', rel, matches)
            into existing using target;
        end if;
        if op = 'update' and existing is null then
          outcome := jsonb_build_object('status', 'gone');
        elsif op = 'insert' or (op = 'upsert' and existing is null) then
          if op = 'insert' and row_key is null then
            raise exception 'an insert carries its client key' using errcode = '22023';
          end if;
          written := fields;
          if op = 'upsert' then
            written := target || written;
          end if;
          written := written || jsonb_build_object('edited_at', coalesce(
            (select jsonb_object_agg(k, to_jsonb(made)) from jsonb_object_keys(fields) k), '{}'::jsonb));
          if row_key is not null then
            written := written || jsonb_build_object('client_key', row_key);
          end if;
          execute format('insert into %1$s as t (%2$s) select %2$s from jsonb_populate_record(null::%1$s, $1) '
                         'on conflict do nothing returning to_jsonb(t.*)',
                         rel, (select string_agg(format('%I', k), ', ') from jsonb_object_keys(written) k))
            into stored using written;
          if stored is null and row_key is not null then
            -- Sent before: the row as it is stored now, later edits included.
            execute format('select to_jsonb(t.*) from %s t where t.client_key = $1', rel) into stored using row_key;
          end if;
          if stored is null and op = 'upsert' then
            -- Stored by someone else meanwhile: changed like any stored row below.
            execute format('select to_jsonb(t.*) from %1$s t, jsonb_populate_record(null::%1$s, $1) m where %2$s '
                           'limit 1 for update of t', rel, matches)
              into existing using target;
          end if;
          if stored is null and existing is null then
            raise exception 'duplicate key value: % holds such a row already', rel using errcode = '23505';
          end if;
        end if;

        if outcome is null and stored is null then
          -- A stored row changes only in the columns no later edit has set.
          select coalesce(jsonb_object_agg(f.key, f.value) filter (where not later), '{}'::jsonb),
                 coalesce(jsonb_agg(f.key) filter (where later), '[]'::jsonb)
            into applied, superseded
            from (select e.key, e.value,
                         coalesce((existing -> 'edited_at' ->> e.key)::timestamptz, '-infinity') > made as later
                    from jsonb_each(fields) e) f;
          if applied = '{}'::jsonb then
            stored := existing;
          else
            stamps := coalesce(existing -> 'edited_at', '{}'::jsonb) ||
                      (select jsonb_object_agg(k, to_jsonb(made)) from jsonb_object_keys(applied) k);
            applied := applied || jsonb_build_object('edited_at', stamps);
            execute format('update %1$s t set %2$s from jsonb_populate_record(null::%1$s, $1) r, '
                           'jsonb_populate_record(null::%1$s, $2) m where %3$s returning to_jsonb(t.*)',
                           rel, (select string_agg(format('%I = r.%I', k, k), ', ') from jsonb_object_keys(applied) k),
                           matches)
              into stored using applied, target;
          end if;
          if superseded <> '[]'::jsonb then
            outcome := jsonb_build_object('status', 'ok', 'row', stored, 'superseded', superseded);
          end if;
        end if;
        if outcome is null then
          outcome := jsonb_build_object('status', 'ok', 'row', stored);
        end if;
      end if;
    exception when others then
      outcome := jsonb_build_object('status', 'error', 'code', sqlstate, 'message', sqlerrm);
    end;
    if change ? 'seq' then
      outcome := outcome || jsonb_build_object('seq', change -> 'seq');
    end if;
    results := results || jsonb_build_array(outcome);
    exit when outcome ->> 'status' = 'error';
  end loop;
  return results;
end
$$;
revoke execute on function public.apply_changes(jsonb) from public, anon;
grant execute on function public.apply_changes(jsonb) to authenticated, service_role;

create table if not exists public.schema_migrations (
  name text primary key,
  applied_at timestamptz not null default now()
);
alter table public.schema_migrations enable row level security;
-- Which migrations a project has is no secret: the app asks before anyone signs in.
grant select on public.schema_migrations to anon, authenticated, service_role;
drop policy if exists schema_migrations_select on public.schema_migrations;
create policy schema_migrations_select on public.schema_migrations for select to anon, authenticated
  using (true);

insert into public.schema_migrations (name)
values ('0001_schema'), ('0002_schedule_start_date'), ('0004_client_keys')
on conflict (name) do nothing;
-- The range checks of 0003 are recorded when they are there.
insert into public.schema_migrations (name)
select '0003_value_ranges'
where exists (select 1 from pg_constraint where conname = 'roadmap_items_estimated_minutes_range')
on conflict (name) do nothing;

-- The version of this schema: the number of the latest migration applied. Clients
-- compare it with the version they were written for (GET or POST
-- /rest/v1/rpc/schema_version).
create or replace function public.schema_version() returns integer
  language sql stable
  set search_path = ''
as $$
  select coalesce(max(substring(m.name from '^[0-9]+')::integer), 0) from public.schema_migrations m
$$;
grant execute on function public.schema_version() to anon, authenticated, service_role;
