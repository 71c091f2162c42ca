-- The office's database on its PostgreSQL server, run once by the server's administrator after
-- making the two roles (see the README, "Several PCs in one office"):
--   sudo -u postgres psql -v ON_ERROR_STOP=1 -v owner=corvassa_owner -v pcs=office -v database=corvassa -f office-server.sql
-- The owner sets the tables up at the first start and upgrades them when a newer program needs
-- it; the PCs' role reads and writes rows, and nothing more.
CREATE DATABASE :"database" OWNER :"owner" ENCODING 'UTF8' TEMPLATE template0;
-- Nobody else may connect to it or make temporary tables in it.
REVOKE CONNECT, TEMPORARY ON DATABASE :"database" FROM PUBLIC;
GRANT CONNECT ON DATABASE :"database" TO :"owner", :"pcs";
\connect :database
REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO :"pcs";
-- What the owner makes, now or at an upgrade, the PCs may read and write.
ALTER DEFAULT PRIVILEGES FOR ROLE :"owner" IN SCHEMA public GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO :"pcs";
ALTER DEFAULT PRIVILEGES FOR ROLE :"owner" IN SCHEMA public GRANT USAGE, SELECT ON SEQUENCES TO :"pcs";
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO :"pcs";
GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO :"pcs";
-- The server's own limits for the PCs' sessions, a second guard behind the program's own
-- (which a PC sets for itself, shorter, and which take precedence).
ALTER ROLE :"pcs" IN DATABASE :"database" SET lock_timeout = '10s';
ALTER ROLE :"pcs" IN DATABASE :"database" SET statement_timeout = '60s';
ALTER ROLE :"pcs" IN DATABASE :"database" SET idle_in_transaction_session_timeout = '60s';
-- A PC that vanished in the middle of a save (its network gone without a word) has its session
-- ended, and the rows it held released, within a minute: the line is probed after 10 s of silence,
-- what the server sent may go unacknowledged for 20 s, and a statement under way looks every 10 s
-- whether the PC is still there. (The same lines belong in the server's configuration, for
-- anything else that connects: see the README.)
ALTER ROLE :"pcs" IN DATABASE :"database" SET tcp_keepalives_idle = 10;
ALTER ROLE :"pcs" IN DATABASE :"database" SET tcp_keepalives_interval = 5;
ALTER ROLE :"pcs" IN DATABASE :"database" SET tcp_keepalives_count = 3;
ALTER ROLE :"pcs" IN DATABASE :"database" SET tcp_user_timeout = 20000;
ALTER ROLE :"pcs" IN DATABASE :"database" SET client_connection_check_interval = 10000;
