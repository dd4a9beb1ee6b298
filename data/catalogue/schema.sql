-- Schema of the parameter catalogue VQ.vqd.
-- The program reads these tables and views with SQL and writes only tblCustInfo.
-- Yes/No fields hold 0 or 1 so that "= True" and "= False" compare as expected.

CREATE TABLE tblDriveModels (
    SeriesCode TEXT NOT NULL,   -- "01", "02", "03"
    Series     TEXT NOT NULL,   -- series name, e.g. "VQ2 Series"
    ModelCode  TEXT NOT NULL,   -- two characters
    Model      TEXT NOT NULL,   -- model name, begins with "VQ" and the series digit
    Rev        TEXT NOT NULL,   -- three digits, "105" is firmware 1.05
    RevDate    TEXT NOT NULL,   -- release date, yyyy-mm-dd
    SupplyVoltage INTEGER,      -- rated supply, V: 230 or 460
    SupplyPhases  INTEGER,      -- 1 or 3
    PowerKW       REAL,         -- rated motor power, kW
    PowerHP       REAL,         -- rated motor power, HP
    RatedCurrent  REAL,         -- rated output current, A
    PRIMARY KEY (SeriesCode, ModelCode, Rev)
);

-- One row per parameter of one model and revision. Values are in display units.
-- "default" is a number, or for slots 0 and 2 the text of the chosen list line.
CREATE TABLE tblDriveParameters (
    Series      TEXT    NOT NULL,
    Model       TEXT    NOT NULL,
    Rev         TEXT    NOT NULL,
    Parameter   TEXT    NOT NULL,   -- slot: group * 100 + number, plain digits
    P           TEXT    NOT NULL,   -- group, plain digits
    Address     INTEGER NOT NULL,   -- register: group * 256 + number + 1
    min         NUMERIC,
    max         NUMERIC,
    "default",
    resolution  REAL,
    Dependent   INTEGER NOT NULL DEFAULT 0,
    ReadOnly    INTEGER NOT NULL DEFAULT 0,
    Extra       INTEGER NOT NULL DEFAULT 0,
    ToolTipText TEXT,
    Description TEXT,
    SortOrder   INTEGER NOT NULL    -- the order the editor visits the rows (tab order)
);
CREATE INDEX idxDriveParametersType ON tblDriveParameters (Series, Model, Rev, SortOrder);
CREATE INDEX idxDriveParametersAddress ON tblDriveParameters (Series, Model, Rev, Address);

-- List choices of the list parameters, in list order.
CREATE TABLE tblExtraData (
    Series    TEXT    NOT NULL,
    Model     TEXT    NOT NULL,
    Rev       TEXT    NOT NULL,
    Parameter TEXT    NOT NULL,
    Position  INTEGER NOT NULL,   -- zero-based line of the list
    Setting   TEXT    NOT NULL
);
CREATE INDEX idxExtraDataType ON tblExtraData (Series, Model, Rev, Parameter, Position);

CREATE VIEW qryTabParams AS
    SELECT Series, Model, Rev AS REV, Parameter, P, Address, min, max, "default", resolution,
           Dependent, ReadOnly, Extra, ToolTipText, Description, SortOrder
    FROM tblDriveParameters;

CREATE VIEW qryExtraData AS
    SELECT Series, Model, Rev AS REV, Parameter, Setting, Position
    FROM tblExtraData;

-- Serial settings choices of the connection window. The row with Code 99 holds the
-- default node address only.
CREATE TABLE tblComSet (
    Code            INTEGER PRIMARY KEY,
    Address         TEXT,
    Baud            TEXT,
    BaudDefault     INTEGER NOT NULL DEFAULT 0,
    Bits            TEXT,
    Parity          TEXT,
    StopBit         TEXT,
    Description     TEXT,
    ProtocolDefault INTEGER NOT NULL DEFAULT 0
);

-- Serial ports of this installation: the device behind "Com <Port>" of the connection window.
-- Only the ports an installation maps have a row; every other port follows the program's
-- built-in table (Com 1-100 /dev/ttyUSB0-99, Com 101-200 /dev/ttyS0-99, Com 201-256
-- /dev/ttyACM0-55).
CREATE TABLE tblComPorts (
    Port   INTEGER PRIMARY KEY CHECK (Port BETWEEN 1 AND 256),
    Device TEXT NOT NULL CHECK (Device <> '')
);

-- OPC servers the program may use.
CREATE TABLE tblOPCSevers (
    ProgID      TEXT NOT NULL,
    EndpointUrl TEXT            -- where the OPC UA client reaches the server named by ProgID
);

-- Version history of the catalogue; the last row by Version is shown in the About window.
CREATE TABLE tblDBVER (
    Version  TEXT NOT NULL,
    Released TEXT NOT NULL,
    Notes    TEXT
);

-- Per-installation settings; the program uses the row with RecNum 1.
CREATE TABLE tblCustInfo (
    RecNum      INTEGER PRIMARY KEY,
    QuickScreen INTEGER NOT NULL DEFAULT 1
);
