-- The office's database on its PostgreSQL server, run once by the server's administrator after
-- making the owner's role (see the README, "Several PCs in one office"):
--   sudo -u postgres psql -v ON_ERROR_STOP=1 -v owner=corvassa_owner -v pcs=corvassa_pcs -v database=corvassa -f office-server.sql
-- The owner sets the tables up at the first start and upgrades them when a newer program needs
-- it. The group `pcs` holds what the office's people may do: read and write rows, and nothing
-- more. Nobody logs in as the group: each person (or each PC) has a login role of their own in
-- it, made afterwards with  createuser --pwprompt --role=corvassa_pcs yamada , so that a password
-- changed or a session ended touches that person alone, and the server's log and its list of
-- sessions name who did what.
CREATE ROLE :"pcs" NOLOGIN;
CREATE DATABASE :"database" OWNER :"owner" ENCODING 'UTF8' TEMPLATE template0;
-- Nobody else may connect to it or make temporary tables in it.
REVOKE CONNECT, TEMPORARY ON DATABASE :"database" FROM PUBLIC;
GRANT CONNECT ON DATABASE :"database" TO :"owner", :"pcs";
\connect :database
REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO :"pcs";
-- What the owner makes, now or at an upgrade, the group may read and write. The owner's first
-- start, and each upgrade, then takes back what the group must not do: change or delete the
-- price history, the archive of issued documents or the data's version, read the archive's key,
-- delete the number counters. Triggers of the owner's guard issued invoices, their lines and
-- payments, and keep the counters from going back.
ALTER DEFAULT PRIVILEGES FOR ROLE :"owner" IN SCHEMA public GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO :"pcs";
ALTER DEFAULT PRIVILEGES FOR ROLE :"owner" IN SCHEMA public GRANT USAGE, SELECT ON SEQUENCES TO :"pcs";
-- The server's own limits for every session in the database, a second guard behind the
-- program's own (which a PC sets for itself, shorter, and which take precedence). A setting of a
-- group would not reach its members: the database's does.
ALTER DATABASE :"database" SET lock_timeout = '10s';
ALTER DATABASE :"database" SET statement_timeout = '60s';
ALTER DATABASE :"database" SET idle_in_transaction_session_timeout = '60s';
-- A PC that vanished in the middle of a save (its network gone without a word) has its session
-- ended, and the rows it held released, within a minute: the line is probed after 10 s of silence,
-- what the server sent may go unacknowledged for 20 s, and a statement under way looks every 10 s
-- whether the PC is still there. (The same lines belong in the server's configuration, for
-- anything else that connects: see the README.)
ALTER DATABASE :"database" SET tcp_keepalives_idle = 10;
ALTER DATABASE :"database" SET tcp_keepalives_interval = 5;
ALTER DATABASE :"database" SET tcp_keepalives_count = 3;
ALTER DATABASE :"database" SET tcp_user_timeout = 20000;
ALTER DATABASE :"database" SET client_connection_check_interval = 10000;
