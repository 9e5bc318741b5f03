-- Changes from several devices of one account end in one valid state, whichever device
-- reaches the project first.
--
-- * A topic's items never share a position. After apply_changes has applied a device's
--   changes, each topic whose items it added or moved is put in order again: its items
--   by position, of two at one position the one placed there by the later edit first,
--   then by id; an item keeps its position unless the one before it holds the same or a
--   larger one, and then takes the next free one. Items that moved so are named in the
--   outcome ("moved") for the device to show.
-- * Moving an item aside so is no edit: it keeps when its position was last chosen, and
--   only apply_changes says when an edit it stores was made (never the time it arrives).
-- * One account's calls of apply_changes run one after the other, so that two devices
--   sending at once each see what the other stored.
--
-- Running this file again, or on a project that holds data, changes no row.

-- The edits apply_changes stores carry the time they were made, set by it; every other
-- write counts as made when it is stored.
create or replace function public.stamp_edits() returns trigger
  language plpgsql
  set search_path = ''
as $$
declare
  was constant jsonb := to_jsonb(old) - 'edited_at' - 'updated_at';
  becomes constant jsonb := to_jsonb(new) - 'edited_at' - 'updated_at';
begin
  if new.edited_at is distinct from old.edited_at
     or current_setting('trailwright.edit_times', true) = 'given' then
    return new;
  end if;
  new.edited_at := coalesce(old.edited_at, '{}'::jsonb) || coalesce(
    (select jsonb_object_agg(f.key, to_jsonb(now())) from jsonb_each(becomes) f
     where f.value is distinct from was -> f.key),
    '{}'::jsonb);
  return new;
end
$$;

-- Puts a topic's items at distinct positions (the rule above); answers with the items
-- that moved, as {"id", "item_order"}. Runs as the caller: only rows the caller may
-- change are read and moved.
create or replace function public.order_items_of(topic bigint) returns jsonb
  language plpgsql
  security invoker
  set search_path = ''
as $$
declare
  moved jsonb;
begin
  with ranked as (
    select t.id, t.item_order,
           row_number() over (order by t.item_order,
                                       coalesce((t.edited_at ->> 'item_order')::timestamptz, '-infinity') desc,
                                       t.id) as place
      from public.roadmap_items t
     where t.topic_id = topic
  ), placed as (
    -- Each item at the larger of its own position and one after the item before it.
    select r.id, (r.place + max(r.item_order - r.place) over (order by r.place))::integer as wanted
      from ranked r
  ), changed as (
    update public.roadmap_items t set item_order = p.wanted
      from placed p
     where t.id = p.id and t.item_order <> p.wanted
    returning t.id, t.item_order
  )
  select coalesce(jsonb_agg(jsonb_build_object('id', c.id, 'item_order', c.item_order) order by c.item_order), '[]'::jsonb)
    into moved from changed c;
  return moved;
end
$$;
revoke execute on function public.order_items_of(bigint) from public, anon;
grant execute on function public.order_items_of(bigint) to authenticated, service_role;

-- Whether `fields`, values for a row of `rel`, name in a column that refers to another
-- table a row that is not stored at all (deleted elsewhere), rather than one the caller
-- may not use. It sees every row, so it answers only that, and only for the tables
-- changes are applied to.
create or replace function public.refers_to_missing(rel regclass, fields jsonb) returns boolean
  language plpgsql
  stable
  security definer
  set search_path = ''
as $$
declare
  fk record;
  found boolean;
begin
  if not exists (select 1 from pg_attribute a
                 where a.attrelid = rel and a.attname = 'client_key' and not a.attisdropped) then
    return false;
  end if;
  for fk in select a.attname as col, c.confrelid::regclass as parent, pa.attname as parent_col,
                   format_type(pa.atttypid, pa.atttypmod) as parent_type
              from pg_constraint c
              join pg_attribute a on a.attrelid = c.conrelid and a.attnum = c.conkey[1]
              join pg_attribute pa on pa.attrelid = c.confrelid and pa.attnum = c.confkey[1]
             where c.conrelid = rel and c.contype = 'f' and cardinality(c.conkey) = 1 loop
    if jsonb_typeof(fields -> fk.col) in ('number', 'string') then
      execute format('select exists (select 1 from %s p where p.%I = $1::%s)', fk.parent, fk.parent_col,
                     fk.parent_type)
        into found using fields ->> fk.col;
      if not found then
        return true;
      end if;
    end if;
  end loop;
  return false;
exception when invalid_text_representation or numeric_value_out_of_range then
  return false; -- a value of the wrong type is refused as such
end
$$;
revoke execute on function public.refers_to_missing(regclass, jsonb) from public, anon;
grant execute on function public.refers_to_missing(regclass, jsonb) to authenticated, service_role;

-- As in 0004_client_keys (the change format and the outcomes are the same), and:
-- * a change whose row refers to a row deleted elsewhere (a reading-log entry of an item,
--   a budget of a topic) is "gone" too, where row-level security would refuse it as a
--   row of someone else's;
-- * the outcome of the last change that added or moved items of a topic names, in
--   "moved", the items of that topic the backend moved to keep their positions distinct;
-- * an insert of a topic may say when the topic was created (a restored topic keeps its
--   day), never a time after now; no other change sets a creation time.
create or replace function public.apply_changes(changes jsonb) returns jsonb
  language plpgsql
  security invoker
  set search_path = ''
as $$
declare
  server_columns constant text[] := array['id', 'client_key', 'edited_at', 'created_at', 'updated_at'];
  -- Tables whose inserts may carry a creation time of the client's.
  dated_tables constant regclass[] := array['public.topics'::regclass];
  created timestamptz;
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
  reordered jsonb := '{}'::jsonb; -- topic id -> the index of the last outcome that moved its items
  topic record;
  moved jsonb;
begin
  if jsonb_typeof(changes) is distinct from 'array' then
    raise exception 'apply_changes takes an array of changes' using errcode = '22023';
  end if;
  -- Another device of the account sending at the same time waits for this call's end.
  perform pg_advisory_xact_lock(hashtextextended('apply_changes ' || coalesce(auth.uid()::text, ''), 0));
  perform set_config('trailwright.edit_times', 'given', true);
  for change in select c.value from jsonb_array_elements(changes) c loop
    outcome := null;
    rel := null;
    fields := '{}'::jsonb;
    target := null;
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
      created := null;
      if op = 'insert' and rel = any (dated_tables) and jsonb_typeof(fields -> 'created_at') = 'string' then
        created := least((fields ->> 'created_at')::timestamptz, now());
        fields := fields - 'created_at';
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
          if created is not null then
            written := written || jsonb_build_object('created_at', created);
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
        if rel = 'public.roadmap_items'::regclass and stored is not null
           and (op = 'insert' or fields ? 'item_order' or fields ? 'topic_id') then
          reordered := reordered || jsonb_build_object(stored ->> 'topic_id', jsonb_array_length(results));
        end if;
      end if;
    exception when others then
      outcome := jsonb_build_object('status', 'error', 'code', sqlstate, 'message', sqlerrm);
      if sqlstate = '42501' and rel is not null
         and public.refers_to_missing(rel, coalesce(target, '{}'::jsonb) || coalesce(fields, '{}'::jsonb)) then
        outcome := jsonb_build_object('status', 'gone');
      end if;
    end;
    if change ? 'seq' then
      outcome := outcome || jsonb_build_object('seq', change -> 'seq');
    end if;
    results := results || jsonb_build_array(outcome);
    exit when outcome ->> 'status' = 'error';
  end loop;

  -- Once every change is in: a device's own moves pass through positions held twice
  -- (a swap is two changes), which only the end result must not.
  for topic in select r.key as id, r.value::integer as at from jsonb_each_text(reordered) r loop
    moved := public.order_items_of(topic.id::bigint);
    if moved <> '[]'::jsonb then
      results := jsonb_set(results, array[topic.at::text, 'moved'], moved);
    end if;
  end loop;
  perform set_config('trailwright.edit_times', '', true);
  return results;
end
$$;
revoke execute on function public.apply_changes(jsonb) from public, anon;
grant execute on function public.apply_changes(jsonb) to authenticated, service_role;

-- Raises schema_version() to 5.
insert into public.schema_migrations (name) values ('0005_conflict_rules') on conflict (name) do nothing;
