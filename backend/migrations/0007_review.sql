-- Finished steps come back to be remembered.
--
-- * `review_states`: one row per step in review, with what the scheduler keeps of it:
--   its state (0 new, 1 learning, 2 review, 3 relearning), memory stability (days) and
--   difficulty (1-10), when it is due next, when it was last reviewed, and how often it
--   was reviewed and forgotten. The app names a row by its item (an upsert on item_id):
--   ticking a step enters it, unticking takes it out.
-- * `review_logs`: one row per grade given (1 again, 2 hard, 3 good, 4 easy), with the
--   days since the review before and the days until the one it scheduled. A grade sent
--   again after a lost answer finds its row under its client key and is stored once.
-- * Both belong to their item: its owner alone sees and changes them, and deleting the
--   item (or its topic) removes them.
--
-- Running this file again, or on a project that holds data, changes nothing that is there.

create table if not exists public.review_states (
  id bigint generated always as identity primary key,
  item_id bigint not null unique references public.roadmap_items (id) on delete cascade,
  state smallint not null default 0 check (state between 0 and 3),
  stability double precision not null default 0 check (stability >= 0),
  difficulty double precision not null default 0 check (difficulty between 0 and 10),
  due timestamptz not null default now(),
  last_review timestamptz,
  reps integer not null default 0 check (reps >= 0),
  lapses integer not null default 0 check (lapses >= 0),
  client_key uuid unique,
  edited_at jsonb not null default '{}'::jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
-- The due queue reads a user's states by due time.
create index if not exists review_states_due_idx on public.review_states (due, item_id);
create index if not exists review_states_updated_at_idx on public.review_states (updated_at);

create table if not exists public.review_logs (
  id bigint generated always as identity primary key,
  item_id bigint not null references public.roadmap_items (id) on delete cascade,
  reviewed_at timestamptz not null default now(),
  grade smallint not null check (grade between 1 and 4),
  elapsed_days integer not null default 0 check (elapsed_days >= 0),
  scheduled_days integer not null default 0 check (scheduled_days >= 0),
  client_key uuid unique,
  edited_at jsonb not null default '{}'::jsonb,
  created_at timestamptz not null default now()
);
create index if not exists review_logs_item_id_idx on public.review_logs (item_id, id);
create index if not exists review_logs_reviewed_at_idx on public.review_logs (reviewed_at);

drop trigger if exists review_states_set_updated_at on public.review_states;
create trigger review_states_set_updated_at before insert or update on public.review_states
  for each row execute function public.set_updated_at();
create or replace trigger review_states_stamp_edits before update on public.review_states
  for each row execute function public.stamp_edits();
create or replace trigger review_logs_stamp_edits before update on public.review_logs
  for each row execute function public.stamp_edits();

grant select, insert, update, delete on public.review_states, public.review_logs
  to anon, authenticated, service_role;
grant usage, select on all sequences in schema public to anon, authenticated, service_role;

alter table public.review_states enable row level security;
alter table public.review_logs enable row level security;

-- Owned through their item's topic, like the reading log.
drop policy if exists review_states_select on public.review_states;
create policy review_states_select on public.review_states for select to authenticated
  using (public.owns_item(item_id));
drop policy if exists review_states_insert on public.review_states;
create policy review_states_insert on public.review_states for insert to authenticated
  with check (public.owns_item(item_id));
drop policy if exists review_states_update on public.review_states;
create policy review_states_update on public.review_states for update to authenticated
  using (public.owns_item(item_id)) with check (public.owns_item(item_id));
drop policy if exists review_states_delete on public.review_states;
create policy review_states_delete on public.review_states for delete to authenticated
  using (public.owns_item(item_id));

drop policy if exists review_logs_select on public.review_logs;
create policy review_logs_select on public.review_logs for select to authenticated
  using (public.owns_item(item_id));
drop policy if exists review_logs_insert on public.review_logs;
create policy review_logs_insert on public.review_logs for insert to authenticated
  with check (public.owns_item(item_id));
drop policy if exists review_logs_update on public.review_logs;
create policy review_logs_update on public.review_logs for update to authenticated
  using (public.owns_item(item_id)) with check (public.owns_item(item_id));
drop policy if exists review_logs_delete on public.review_logs;
create policy review_logs_delete on public.review_logs for delete to authenticated
  using (public.owns_item(item_id));

-- Shown live on the account's other devices, like the other tables (see 0006), when the
-- project has the realtime publication and it does not already publish every table.
do $$
declare
  t text;
begin
  if not exists (select 1 from pg_catalog.pg_publication where pubname = 'supabase_realtime' and not puballtables) then
    return;
  end if;
  foreach t in array array['review_states', 'review_logs'] loop
    if not exists (select 1 from pg_catalog.pg_publication_tables
                   where pubname = 'supabase_realtime' and schemaname = 'public' and tablename = t) then
      execute format('alter publication supabase_realtime add table public.%I', t);
    end if;
  end loop;
end
$$;

-- Raises schema_version() to 7.
insert into public.schema_migrations (name) values ('0007_review') on conflict (name) do nothing;
