-- Study sessions: the minutes a learner actually spent on a step, timed with the focus
-- timer (or entered by hand). The plan counts them in place of the step's estimate.
--
-- A session belongs to its step's topic, like progress: the same row-level security,
-- and it goes when its step goes. Devices add sessions through apply_changes, so the
-- table has a client key and per-column edit times like the tables of 0004.
--
-- Running this file again changes nothing: the table, its policies and its place in the
-- realtime publication are only added when missing.

create table if not exists public.study_sessions (
  id bigint generated always as identity primary key,
  item_id bigint not null references public.roadmap_items (id) on delete cascade,
  started_at timestamptz not null,
  minutes integer not null check (minutes between 0 and 1440),
  pomodoro boolean not null default false,
  client_key uuid unique,
  edited_at jsonb not null default '{}'::jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists study_sessions_item_started_idx on public.study_sessions (item_id, started_at);
create index if not exists study_sessions_updated_at_idx on public.study_sessions (updated_at);

create or replace trigger study_sessions_set_updated_at before insert or update on public.study_sessions
  for each row execute function public.set_updated_at();
create or replace trigger study_sessions_stamp_edits before update on public.study_sessions
  for each row execute function public.stamp_edits();

grant select, insert, update, delete on public.study_sessions to anon, authenticated, service_role;
alter table public.study_sessions enable row level security;

drop policy if exists study_sessions_select on public.study_sessions;
create policy study_sessions_select on public.study_sessions for select to authenticated
  using (public.owns_item(item_id));
drop policy if exists study_sessions_insert on public.study_sessions;
create policy study_sessions_insert on public.study_sessions for insert to authenticated
  with check (public.owns_item(item_id));
drop policy if exists study_sessions_update on public.study_sessions;
create policy study_sessions_update on public.study_sessions for update to authenticated
  using (public.owns_item(item_id)) with check (public.owns_item(item_id));
drop policy if exists study_sessions_delete on public.study_sessions;
create policy study_sessions_delete on public.study_sessions for delete to authenticated
  using (public.owns_item(item_id));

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
