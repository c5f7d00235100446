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
-- vornhelper looks each path up by name when it records a download; without
-- these every lookup read the whole table, and filling an empty cache with
-- n files took time in n squared.
CREATE INDEX resource_version_name ON resource_version (name);
CREATE INDEX resource_origin_name ON resource_origin (name);
