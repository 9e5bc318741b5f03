-- What a hosted Supabase project already provides and a plain PostgreSQL cluster lacks:
-- the API roles, the `auth` schema with users, sessions and refresh tokens, auth.uid()
-- and pgcrypto. Applied at every start of a localbase cluster, before backend/migrations:
-- every statement only adds what is missing, so older clusters get what was added since.
-- Never apply this file to a real Supabase project.

create schema if not exists extensions;
create extension if not exists pgcrypto with schema extensions;

-- Roles of the data API. `authenticator` is the only one that logs in (the localbase
-- server); per request it switches to anon / authenticated / service_role, so the
-- row-level security policies of the schema decide what a request may see.
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'supabase_auth_admin') then
    create role supabase_auth_admin nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticator') then
    create role authenticator login noinherit;
  end if;
end
$$;

grant anon, authenticated, service_role, supabase_auth_admin to authenticator;
alter role authenticator set timezone to 'UTC';
alter role authenticator set statement_timeout to '15s';
alter role authenticator set lock_timeout to '10s';
-- A client's refused request is answered to the client: the database's log keeps only
-- its own events, not every statement a client got wrong.
alter role authenticator set log_min_messages to 'log';
alter role authenticator set log_min_error_statement to 'panic';

grant usage on schema public to anon, authenticated, service_role;
grant usage on schema extensions to anon, authenticated, service_role, supabase_auth_admin;
-- A new table is reachable by the API roles only once its migration grants it (next to
-- its row-level security policies); nothing is granted by default.
alter default privileges in schema public
  revoke select, insert, update, delete on tables from anon, authenticated, service_role;
alter default privileges in schema public
  grant usage, select on sequences to anon, authenticated, service_role;

-- Accounts, sessions and refresh tokens, owned by the auth service's role.
create schema if not exists auth authorization supabase_auth_admin;
grant usage on schema auth to anon, authenticated, service_role;

create table if not exists auth.users (
  id uuid primary key default extensions.gen_random_uuid(),
  aud text not null default 'authenticated',
  role text not null default 'authenticated',
  email text not null,
  encrypted_password text not null,
  email_confirmed_at timestamptz,
  confirmation_sent_at timestamptz,
  last_sign_in_at timestamptz,
  raw_app_meta_data jsonb not null default '{"provider":"email","providers":["email"]}',
  raw_user_meta_data jsonb not null default '{}',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create unique index if not exists users_email_key on auth.users (lower(email));
-- A new address that waits for its confirmation.
alter table auth.users add column if not exists email_change text;

create table if not exists auth.sessions (
  id uuid primary key default extensions.gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists sessions_user_id_idx on auth.sessions (user_id);

-- Only a SHA-256 hash of each refresh token is stored. A token that has been used is
-- kept, revoked, so that its reuse can be recognised: shortly after its use it answers
-- with its successor (kept sealed in `successor`, readable only with the used token),
-- later its reuse ends the whole session.
create table if not exists auth.refresh_tokens (
  id bigint generated always as identity primary key,
  token_hash text not null unique,
  user_id uuid not null references auth.users (id) on delete cascade,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  revoked boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
alter table auth.refresh_tokens add column if not exists successor text;
create index if not exists refresh_tokens_session_id_idx on auth.refresh_tokens (session_id);

alter table auth.users owner to supabase_auth_admin;
alter table auth.sessions owner to supabase_auth_admin;
alter table auth.refresh_tokens owner to supabase_auth_admin;

-- The claims of the request's JWT, as Supabase exposes them to policies.
create or replace function auth.uid() returns uuid
  language sql stable
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.sub', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub')
  )::uuid
$$;

create or replace function auth.role() returns text
  language sql stable
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.role', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role')
  )::text
$$;

create or replace function auth.jwt() returns jsonb
  language sql stable
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim', true), ''),
    nullif(current_setting('request.jwt.claims', true), '')
  )::jsonb
$$;

grant execute on function auth.uid(), auth.role(), auth.jwt() to anon, authenticated, service_role;

-- Bookkeeping of the localbase start script: which migration files have been applied.
create schema if not exists localbase;
create table if not exists localbase.migrations (
  name text primary key,
  applied_at timestamptz not null default now()
);

-- Live updates. A hosted project's realtime service reads the changes of the tables in its
-- supabase_realtime publication from the write-ahead log. Here a trigger on each of those
-- tables tells localbase of a change with a notification holding only the table, the
-- operation and the row's key (a notification holds at most 8000 bytes, and the row is
-- read again as each subscriber, so that row-level security decides who sees it). The
-- triggers follow the publication: adding a table to it, or taking one out, adds or drops
-- its trigger, so the publication alone says what is live, as on a hosted project.
create or replace function localbase.notify_change() returns trigger
  language plpgsql
  set search_path = ''
as $$
declare
  changed constant jsonb := to_jsonb(case when tg_op = 'DELETE' then old else new end);
  key jsonb := '{}'::jsonb;
  col text;
begin
  foreach col in array tg_argv loop
    key := key || jsonb_build_object(col, changed -> col);
  end loop;
  perform pg_notify('localbase_changes',
                    jsonb_build_object('table', tg_table_name, 'type', tg_op, 'key', key)::text);
  return null;
end
$$;

create or replace function localbase.follow_publication() returns void
  language plpgsql
  set search_path = ''
as $$
declare
  t record;
begin
  for t in
    select c.oid::regclass as rel
    from pg_catalog.pg_trigger g join pg_catalog.pg_class c on c.oid = g.tgrelid
    where g.tgname = 'localbase_notify_change'
      and not exists (select 1 from pg_catalog.pg_publication_tables p
                      where p.pubname = 'supabase_realtime' and p.schemaname = 'public'
                        and c.relnamespace = 'public'::regnamespace and p.tablename = c.relname)
  loop
    execute format('drop trigger localbase_notify_change on %s', t.rel);
  end loop;
  for t in
    select p.tablename,
           (select string_agg(quote_literal(a.attname), ', ' order by array_position(i.indkey::int2[], a.attnum))
            from pg_catalog.pg_index i
            join pg_catalog.pg_attribute a on a.attrelid = i.indrelid and a.attnum = any(i.indkey)
            where i.indrelid = format('public.%I', p.tablename)::regclass and i.indisprimary) as key_columns
    from pg_catalog.pg_publication_tables p
    where p.pubname = 'supabase_realtime' and p.schemaname = 'public'
  loop
    -- A table without a primary key has no key to tell: its changes are not sent.
    if t.key_columns is not null then
      execute format('create or replace trigger localbase_notify_change '
                     'after insert or update or delete on public.%I '
                     'for each row execute function localbase.notify_change(%s)', t.tablename, t.key_columns);
    end if;
  end loop;
end
$$;

create or replace function localbase.on_publication_change() returns event_trigger
  language plpgsql
  set search_path = ''
as $$
begin
  perform localbase.follow_publication();
end
$$;

drop event trigger if exists localbase_follow_publication;
create event trigger localbase_follow_publication on ddl_command_end
  when tag in ('CREATE PUBLICATION', 'ALTER PUBLICATION', 'DROP PUBLICATION')
  execute function localbase.on_publication_change();
select localbase.follow_publication();
