-- Study sessions: the minutes a learner actually spent on a step, timed with the focus
-- timer (or entered by hand). The plan counts them in place of the step's estimate.
--
-- A session names its user, as the reading log does since 0008: reads, changes and
-- deletes compare that user; what is stored must also hang off a step of the user's own.
-- It goes when its step goes. Devices add sessions through apply_changes, so the
-- table has a client key and per-column edit times like the tables of 0004.
--
-- Running this file again changes nothing: the table, its policies and its place in the
-- realtime publication are only added when missing.

create table if not exists public.study_sessions (
  id bigint generated always as identity primary key,
  item_id bigint not null references public.roadmap_items (id) on delete cascade,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  started_at timestamptz not null,
  minutes integer not null check (minutes between 0 and 1440),
  pomodoro boolean not null default false,
  client_key uuid unique,
  edited_at jsonb not null default '{}'::jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists study_sessions_item_started_idx on public.study_sessions (item_id, started_at);
create index if not exists study_sessions_user_id_id_idx on public.study_sessions (user_id, id);
create index if not exists study_sessions_updated_at_idx on public.study_sessions (updated_at);

create or replace trigger study_sessions_set_updated_at before insert or update on public.study_sessions
  for each row execute function public.set_updated_at();
create or replace trigger study_sessions_stamp_edits before update on public.study_sessions
  for each row execute function public.stamp_edits();

grant select, insert, update, delete on public.study_sessions to anon, authenticated, service_role;
alter table public.study_sessions enable row level security;

drop policy if exists study_sessions_select on public.study_sessions;
create policy study_sessions_select on public.study_sessions for select to authenticated
  using ((select auth.uid()) = user_id);
drop policy if exists study_sessions_insert on public.study_sessions;
create policy study_sessions_insert on public.study_sessions for insert to authenticated
  with check ((select auth.uid()) = user_id and public.owns_item(item_id));
drop policy if exists study_sessions_update on public.study_sessions;
create policy study_sessions_update on public.study_sessions for update to authenticated
  using ((select auth.uid()) = user_id) with check ((select auth.uid()) = user_id and public.owns_item(item_id));
drop policy if exists study_sessions_delete on public.study_sessions;
create policy study_sessions_delete on public.study_sessions for delete to authenticated
  using ((select auth.uid()) = user_id);

-- The account's other devices see a session as soon as it is stored.
do $$
begin
  if exists (select 1 from pg_catalog.pg_publication where pubname = 'supabase_realtime')
     and not (select puballtables from pg_catalog.pg_publication where pubname = 'supabase_realtime')
     and not exists (select 1 from pg_catalog.pg_publication_tables
                     where pubname = 'supabase_realtime' and schemaname = 'public' and tablename = 'study_sessions') then
    alter publication supabase_realtime add table public.study_sessions;
  end if;
end
$$;

-- Raises schema_version() to 9.
insert into public.schema_migrations (name) values ('0009_study_sessions') on conflict (name) do nothing;
