-- cfgdata.s3db: the settings shared by loader and vornhelper. The programs
-- never create the table or its rows; they read and write these keys only.
CREATE TABLE config (
    _ID INTEGER PRIMARY KEY,
    key TEXT,
    value_i INTEGER,
    value_s TEXT
);
INSERT INTO config (key, value_i, value_s) VALUES ('info_app_version', NULL, '1.0.0');
INSERT INTO config (key, value_i, value_s) VALUES ('info_op_platform', NULL, 'kestavar');
INSERT INTO config (key, value_i, value_s) VALUES ('url_api', NULL, '');
INSERT INTO config (key, value_i, value_s) VALUES ('url_mini', NULL, '');
INSERT INTO config (key, value_i, value_s) VALUES ('url_game', NULL, '');
INSERT INTO config (key, value_i, value_s) VALUES ('url_charge', NULL, '');
INSERT INTO config (key, value_i, value_s) VALUES ('url_call', NULL, '');
INSERT INTO config (key, value_i, value_s) VALUES ('url_forum', NULL, '');
INSERT INTO config (key, value_i, value_s) VALUES ('log_resdetail_open', 0, NULL);
-- The cache server runs on demand: a pass as soon as work is there, every
-- finished request answered in it. The paced settings (50, 10, 10) are the
-- values the server uses when these rows are gone.
INSERT INTO config (key, value_i, value_s) VALUES ('helper_pass_ms', 0, NULL);
INSERT INTO config (key, value_i, value_s) VALUES ('helper_replies_per_pass', 0, NULL);
INSERT INTO config (key, value_i, value_s) VALUES ('helper_waits_per_pass', 0, NULL);
