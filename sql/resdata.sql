-- resdata.s3db: the version tag under which each cached file under res/ was
-- downloaded. Shipped empty; vornhelper adds one row per cached path.
CREATE TABLE resource_version (
    _ID INTEGER PRIMARY KEY,
    name TEXT,
    version TEXT
);
