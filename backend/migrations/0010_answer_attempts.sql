-- Answers a learner gave to a step's comprehension task or practice exercise, with the
-- AI's feedback on them.
--
-- * `answer_attempts`: one row per answer checked: the step, which kind of task it
--   answered ('comprehension' or 'practice_exercise') and the task's text as it was then,
--   the answer, the feedback, the grade read from it on the review scale (1 again .. 4
--   easy; null when the feedback carried none) and when it was checked. An attempt sent
--   again after a lost answer finds its row under its client key and is stored once.
-- * It belongs to its item: its owner alone sees and changes it, and deleting the item
--   (or its topic) removes it.
--
-- Running this file again, or on a project that holds data, changes nothing that is there.

create table if not exists public.answer_attempts (
  id bigint generated always as identity primary key,
  item_id bigint not null references public.roadmap_items (id) on delete cascade,
  task_type text not null default 'comprehension'
    check (task_type in ('comprehension', 'practice_exercise')),
  task text not null default '' check (char_length(task) <= 20000),
  answer text not null check (char_length(answer) <= 20000),
  feedback text not null default '' check (char_length(feedback) <= 20000),
  grade smallint check (grade between 1 and 4),
  attempted_at timestamptz not null default now(),
  client_key uuid unique,
  edited_at jsonb not null default '{}'::jsonb,
  created_at timestamptz not null default now()
);
-- The detail dialog lists a step's attempts, latest first.
create index if not exists answer_attempts_item_id_idx on public.answer_attempts (item_id, attempted_at desc);

create or replace trigger answer_attempts_stamp_edits before update on public.answer_attempts
  for each row execute function public.stamp_edits();

grant select, insert, update, delete on public.answer_attempts to anon, authenticated, service_role;
grant usage, select on all sequences in schema public to anon, authenticated, service_role;

alter table public.answer_attempts enable row level security;

-- Owned through their item's topic, like the review rows.
drop policy if exists answer_attempts_select on public.answer_attempts;
create policy answer_attempts_select on public.answer_attempts for select to authenticated
  using (public.owns_item(item_id));
drop policy if exists answer_attempts_insert on public.answer_attempts;
create policy answer_attempts_insert on public.answer_attempts for insert to authenticated
  with check (public.owns_item(item_id));
drop policy if exists answer_attempts_update on public.answer_attempts;
create policy answer_attempts_update on public.answer_attempts for update to authenticated
  using (public.owns_item(item_id)) with check (public.owns_item(item_id));
drop policy if exists answer_attempts_delete on public.answer_attempts;
create policy answer_attempts_delete on public.answer_attempts for delete to authenticated
  using (public.owns_item(item_id));

-- Shown live on the account's other devices, like the other tables (see 0006), when the
-- project has the realtime publication and it does not already publish every table.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_publication where pubname = 'supabase_realtime' and not puballtables) then
    return;
  end if;
  if not exists (select 1 from pg_catalog.pg_publication_tables
                 where pubname = 'supabase_realtime' and schemaname = 'public' and tablename = 'answer_attempts') then
    alter publication supabase_realtime add table public.answer_attempts;
  end if;
end
$$;

-- Raises schema_version() to 10.
insert into public.schema_migrations (name) values ('0010_answer_attempts') on conflict (name) do nothing;
