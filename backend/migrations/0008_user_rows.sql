-- What one learner's reads cost no longer grows with everyone else's rows.
--
-- The reading log, the tasks, the review states and grades, and the budgets belong to a
-- user through their step or topic, so their policies had to look the parent up for every
-- row of the whole table before a read could return the user's few. Each such row now names its user (`user_id`: filled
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
  -- Rows owned through their step, and the budgets, owned through their topic.
  by_item constant text[] := array['progress', 'comprehension_tasks', 'review_states', 'review_logs'];
  owned_tables constant text[] := by_item || array['daily_schedules'];
  parent_check text;
  t text;
begin
  foreach t in array owned_tables loop
    -- Added without a default first: the rows stored before get their owner below, not
    -- the nobody a migration runs as.
    execute format('alter table public.%I add column if not exists user_id uuid '
                   'references auth.users (id) on delete cascade', t);
    -- Naming the owner is no edit: no change time, no "updated" stamp, no live update.
    execute format('alter table public.%I disable trigger user', t);
  end loop;

  foreach t in array by_item loop
    execute format('update public.%I r set user_id = tp.user_id '
                   'from public.roadmap_items i join public.topics tp on tp.id = i.topic_id '
                   'where i.id = r.item_id and r.user_id is null', t);
  end loop;
  update public.daily_schedules s set user_id = tp.user_id
    from public.topics tp
   where tp.id = s.topic_id and s.user_id is null;

  foreach t in array owned_tables loop
    execute format('alter table public.%I enable trigger user', t);
    execute format('alter table public.%I alter column user_id set default auth.uid()', t);
    execute format('alter table public.%I alter column user_id set not null', t);
    -- The reads name the user and go in id order, page by page.
    execute format('create index if not exists %I on public.%I (user_id, id)', t || '_user_id_id_idx', t);

    -- Reads, changes and deletes compare the row's user; what is stored must also hang
    -- off a step or topic of the user's own.
    parent_check := case when t = 'daily_schedules' then 'public.owns_topic(topic_id)'
                         else 'public.owns_item(item_id)' end;
    execute format('drop policy if exists %I on public.%I', t || '_select', t);
    execute format('create policy %I on public.%I for select to authenticated '
                   'using ((select auth.uid()) = user_id)', t || '_select', t);
    execute format('drop policy if exists %I on public.%I', t || '_insert', t);
    execute format('create policy %I on public.%I for insert to authenticated '
                   'with check ((select auth.uid()) = user_id and %s)', t || '_insert', t, parent_check);
    execute format('drop policy if exists %I on public.%I', t || '_update', t);
    execute format('create policy %I on public.%I for update to authenticated '
                   'using ((select auth.uid()) = user_id) '
                   'with check ((select auth.uid()) = user_id and %s)', t || '_update', t, parent_check);
    execute format('drop policy if exists %I on public.%I', t || '_delete', t);
    execute format('create policy %I on public.%I for delete to authenticated '
                   'using ((select auth.uid()) = user_id)', t || '_delete', t);
  end loop;
end
$$;

-- Raises schema_version() to 8.
insert into public.schema_migrations (name) values ('0008_user_rows') on conflict (name) do nothing;
