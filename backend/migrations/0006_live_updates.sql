-- Live updates: a change made on one device shows on the account's other devices within a
-- second. The project's realtime service sends the inserts, updates and deletes of the
-- tables in its `supabase_realtime` publication to the devices subscribed to them, each
-- row only to those row-level security lets read it (a delete carries the row's key only).
-- Every table the app shows is put in that publication; a project without one (a plain
-- PostgreSQL) gets it.
--
-- Running this file again changes nothing: tables already published are left as they are,
-- and a publication of all tables already holds them.

do $$
declare
  live_tables constant text[] := array[
    'users', 'topics', 'roadmap_items', 'daily_schedules', 'reminder_settings', 'progress',
    'comprehension_tasks', 'sync_history', 'dismissed_tips'];
  t text;
  quiet_was text;
begin
  if not exists (select 1 from pg_catalog.pg_publication where pubname = 'supabase_realtime') then
    -- A database that does not decode its log for replication warns that it cannot
    -- publish yet; the publication is still what a realtime service reads.
    quiet_was := current_setting('client_min_messages');
    perform set_config('client_min_messages', 'error', true);
    create publication supabase_realtime;
    perform set_config('client_min_messages', quiet_was, true);
  end if;
  if (select puballtables from pg_catalog.pg_publication where pubname = 'supabase_realtime') then
    return;
  end if;
  foreach t in array live_tables loop
    if not exists (select 1 from pg_catalog.pg_publication_tables
                   where pubname = 'supabase_realtime' and schemaname = 'public' and tablename = t) then
      execute format('alter publication supabase_realtime add table public.%I', t);
    end if;
  end loop;
end
$$;

-- Raises schema_version() to 6.
insert into public.schema_migrations (name) values ('0006_live_updates') on conflict (name) do nothing;
