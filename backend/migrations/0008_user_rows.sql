-- What one learner's reads cost no longer grows with everyone else's rows.
--
-- The reading log, the tasks and the budgets belong to a user through their step or topic,
-- so their policies had to look the parent up for every row of the whole table before a
-- read could return the user's few. Each such row now names its user (`user_id`: filled
-- for the rows stored before, the signed-in user by default, indexed), and the select,
-- update and delete policies compare it directly, as for the tables a user owns. A read
-- that names the user (`user_id=eq.<id>`) is then answered from the index alone.
--
-- An insert (and the row an update leaves) still has to hang off a step or topic of the
-- user's own and name the user itself: no one can plant a row under another's step, nor
-- one that another user would read as theirs.
--
-- Running this file again, or on a project that holds data, changes no row.

do $$
declare
  owned_tables constant text[] := array['progress', 'comprehension_tasks', 'daily_schedules'];
  t text;
begin
  foreach t in array owned_tables loop
    -- Added without a default first: the rows stored before get their owner below, not
    -- the nobody a migration runs as.
    execute format('alter table public.%I add column if not exists user_id uuid '
                   'references auth.users (id) on delete cascade', t);
  end loop;

  -- Naming the owner is no edit: no change time, no "updated" stamp, no live update.
  foreach t in array owned_tables loop
    execute format('alter table public.%I disable trigger user', t);
  end loop;
  update public.progress p set user_id = tp.user_id
    from public.roadmap_items i join public.topics tp on tp.id = i.topic_id
   where i.id = p.item_id and p.user_id is null;
  update public.comprehension_tasks c set user_id = tp.user_id
    from public.roadmap_items i join public.topics tp on tp.id = i.topic_id
   where i.id = c.item_id and c.user_id is null;
  update public.daily_schedules s set user_id = tp.user_id
    from public.topics tp
   where tp.id = s.topic_id and s.user_id is null;

  foreach t in array owned_tables loop
    execute format('alter table public.%I enable trigger user', t);
    execute format('alter table public.%I alter column user_id set default auth.uid()', t);
    execute format('alter table public.%I alter column user_id set not null', t);
  end loop;
end
$$;

-- The reads name the user and go in id order, page by page.
create index if not exists progress_user_id_id_idx on public.progress (user_id, id);
create index if not exists comprehension_tasks_user_id_id_idx on public.comprehension_tasks (user_id, id);
create index if not exists daily_schedules_user_id_id_idx on public.daily_schedules (user_id, id);

-- Reads, changes and deletes compare the row's user; what is stored must also hang off a
-- step or topic of the user's own.
drop policy if exists progress_select on public.progress;
create policy progress_select on public.progress for select to authenticated
  using ((select auth.uid()) = user_id);
drop policy if exists progress_insert on public.progress;
create policy progress_insert on public.progress for insert to authenticated
  with check ((select auth.uid()) = user_id and public.owns_item(item_id));
drop policy if exists progress_update on public.progress;
create policy progress_update on public.progress for update to authenticated
  using ((select auth.uid()) = user_id)
  with check ((select auth.uid()) = user_id and public.owns_item(item_id));
drop policy if exists progress_delete on public.progress;
create policy progress_delete on public.progress for delete to authenticated
  using ((select auth.uid()) = user_id);

drop policy if exists comprehension_tasks_select on public.comprehension_tasks;
create policy comprehension_tasks_select on public.comprehension_tasks for select to authenticated
  using ((select auth.uid()) = user_id);
drop policy if exists comprehension_tasks_insert on public.comprehension_tasks;
create policy comprehension_tasks_insert on public.comprehension_tasks for insert to authenticated
  with check ((select auth.uid()) = user_id and public.owns_item(item_id));
drop policy if exists comprehension_tasks_update on public.comprehension_tasks;
create policy comprehension_tasks_update on public.comprehension_tasks for update to authenticated
  using ((select auth.uid()) = user_id)
  with check ((select auth.uid()) = user_id and public.owns_item(item_id));
drop policy if exists comprehension_tasks_delete on public.comprehension_tasks;
create policy comprehension_tasks_delete on public.comprehension_tasks for delete to authenticated
  using ((select auth.uid()) = user_id);

drop policy if exists daily_schedules_select on public.daily_schedules;
create policy daily_schedules_select on public.daily_schedules for select to authenticated
  using ((select auth.uid()) = user_id);
drop policy if exists daily_schedules_insert on public.daily_schedules;
create policy daily_schedules_insert on public.daily_schedules for insert to authenticated
  with check ((select auth.uid()) = user_id and public.owns_topic(topic_id));
drop policy if exists daily_schedules_update on public.daily_schedules;
create policy daily_schedules_update on public.daily_schedules for update to authenticated
  using ((select auth.uid()) = user_id)
  with check ((select auth.uid()) = user_id and public.owns_topic(topic_id));
drop policy if exists daily_schedules_delete on public.daily_schedules;
create policy daily_schedules_delete on public.daily_schedules for delete to authenticated
  using ((select auth.uid()) = user_id);

-- Raises schema_version() to 8.
insert into public.schema_migrations (name) values ('0008_user_rows') on conflict (name) do nothing;
