-- One range for each value, the same one the app checks in its forms, its imports and
-- its backups (src/domain/value_ranges.h): an estimate or a daily time budget is 1 to
-- 1440 minutes, a time of day is HH:MM on the 24-hour clock, a day has 1 to 24
-- reminders. Another client of the project can then not store a value that a backup of
-- the account would carry and its restore refuse.
--
-- The constraints are added NOT VALID: rows stored before are kept as they are and
-- reported below (a WARNING per kind of value); new rows and changed rows are checked.
-- Once the reported rows are corrected, `alter table ... validate constraint ...` makes a
-- constraint hold for every row. Running this file again changes nothing.

do $$
declare
  checks constant text[][] := array[
    ['roadmap_items', 'roadmap_items_estimated_minutes_range', 'estimated_minutes between 1 and 1440'],
    ['daily_schedules', 'daily_schedules_minutes_per_day_range', 'minutes_per_day between 1 and 1440'],
    ['daily_schedules', 'daily_schedules_notify_time_format', 'notify_time ~ ''^([01][0-9]|2[0-3]):[0-5][0-9]$'''],
    ['reminder_settings', 'reminder_settings_start_time_format', 'start_time ~ ''^([01][0-9]|2[0-3]):[0-5][0-9]$'''],
    ['reminder_settings', 'reminder_settings_end_time_format', 'end_time ~ ''^([01][0-9]|2[0-3]):[0-5][0-9]$'''],
    ['reminder_settings', 'reminder_settings_count_range', 'count between 1 and 24']
  ];
  i integer;
  outside bigint;
begin
  for i in 1 .. array_length(checks, 1) loop
    if not exists (select 1 from pg_constraint
                   where conname = checks[i][2] and conrelid = ('public.' || checks[i][1])::regclass) then
      execute format('alter table public.%I add constraint %I check (%s) not valid',
                     checks[i][1], checks[i][2], checks[i][3]);
    end if;
    execute format('select count(*) from public.%I where not (%s)', checks[i][1], checks[i][3]) into outside;
    if outside > 0 then
      raise warning '% row(s) of public.% break "%" and were kept; correct them, then run: alter table public.% validate constraint %',
        outside, checks[i][1], checks[i][3], checks[i][1], checks[i][2];
    end if;
  end loop;
end
$$;

-- The version of this schema: the number of its latest migration, raised by each one.
-- Clients compare it with the version they were written for (GET or POST
-- /rest/v1/rpc/schema_version).
create or replace function public.schema_version() returns integer
  language sql immutable
  set search_path = ''
as $$
  select 3
$$;
grant execute on function public.schema_version() to anon, authenticated, service_role;
