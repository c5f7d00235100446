-- resdata.s3db: the version tag under which each cached file under res/ was
-- downloaded. Shipped empty; vornhelper adds one row per cached path.
CREATE TABLE resource_version (
    _ID INTEGER PRIMARY KEY,
    name TEXT,
    version TEXT
);
-- The origin ("scheme://host:port" of the base URL, normalised) each cached
-- file was downloaded from, one row per path of resource_version: a copy is
-- current only for requests naming that origin. vornhelper creates the
-- table in a resdata.s3db made before it existed.
CREATE TABLE resource_origin (
    _ID INTEGER PRIMARY KEY,
    name TEXT,
    origin TEXT
);
