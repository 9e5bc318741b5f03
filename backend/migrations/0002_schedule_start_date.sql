-- The day a topic's daily time budget was set: the pace planner counts the planned
-- minutes from it. Filled by the app with the user's local date when a budget is set and
-- kept when only the minutes change; rows from before this column stay null (the app
-- then counts from the day it first saw the row).
alter table public.daily_schedules add column if not exists start_date date;
