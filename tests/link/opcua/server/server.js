// The OPC UA server the link tests talk to: an address space shaped like a drive gateway's
// (channels, devices, WORD items), security None, anonymous access, on 127.0.0.1.
//
//   node server.js [--port N] [--pki DIR] [--items CSV] [--token-lifetime MS]
//   node server.js [--port N] [--pki DIR] [--token-lifetime MS]
//                  --gateway 127.0.0.1:PORT [--node N] --registers FILE
//
// --port 0 (the default) takes a free port. Prints "ready <port>" once listening; SIGTERM stops it.
// --items adds WORD items to Channel1.Device1: "P01.00@WORD=3,P01.01@WORD" (value 0 when absent).
// --no-channels serves only the server's own "_System" folder: a gateway with nothing set up.
//
// --gateway makes Channel1.Device1 the drive's Ethernet module: its items are the registers of a
// drive (vqsim --tcp PORT) at Modbus node --node (default 1), reached with RTU frames over that TCP
// connection. --registers lists the drive's parameter registers, one a line, decimal or 0x hex
// (register g*256+nn+1 is the item Pgg.nn@WORD). Every read of an item is a read of its register
// (function 03) and every write a function 06, one transaction at a time, 1000 ms for each reply.
// ST00.00 to ST00.17 are the status registers 0x2101 to 0x2112 (read-only); ST00.18 is the
// module's own link flag: 0 once a transaction got no usable answer (none, or a damaged frame),
// 1 again with the next well-formed reply. A refusal of the drive comes back as the item's
// status: exception 02 BadNotWritable (BadNotReadable on a read), 03 BadOutOfRange, any other
// BadDeviceFailure; no answer BadTimeout, a damaged reply or a lost connection BadCommunicationError.
// "ready <port>" comes once the server listens and the drive is connected; a drive that cannot be
// reached ends the server with the reason on stderr and exit status 2. Device2 stays in memory.
//
// Every device carries a folder _System with _DeviceId (its name) and _Enabled (true).
"use strict";

const net = require("net");
const os = require("os");
const path = require("path");
const fs = require("fs");
const {
    OPCUAServer,
    OPCUACertificateManager,
    MessageSecurityMode,
    SecurityPolicy,
    Variant,
    DataType,
    StatusCodes,
    MonitoredItem,
    DataValue,
} = require("node-opcua");
const { DriveLine, Outcome, parameterItem, readRegisterList } = require("./drive_line");

function option(name, fallback) {
    const i = process.argv.indexOf(name);
    return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

// A refusal of the start-up options or of the drive: reported in one line, without a stack.
class StartError extends Error {}

function gatewayOptions() {
    const target = option("--gateway", null);
    if (target === null) {
        if (process.argv.includes("--registers") || process.argv.includes("--node")) {
            throw new StartError("--registers and --node go with --gateway");
        }
        return null;
    }
    const match = /^([0-9.]+|localhost):(\d{1,5})$/.exec(target);
    const port = match ? Number(match[2]) : 0;
    if (!match || port < 1 || port > 65535) throw new StartError(`--gateway takes host:port, not "${target}"`);
    const node = Number(option("--node", "1"));
    if (!Number.isInteger(node) || node < 1 || node > 247) throw new StartError("--node must be 1 to 247");
    const file = option("--registers", null);
    if (file === null) throw new StartError("--gateway needs --registers FILE");
    if (process.argv.includes("--items")) throw new StartError("--items has no place in a gateway");
    let registers;
    try {
        registers = readRegisterList(fs.readFileSync(file, "utf8"));
    } catch (err) {
        throw new StartError(`--registers ${file}: ${err.message}`);
    }
    return { host: match[1], port, node, registers };
}

// A fault of this server's own, said on stderr; the server goes on.
function complain(err) {
    process.stderr.write(`server: ${err && err.stack ? err.stack : err}\n`);
}

// The item's status for a transaction that did not give a value.
function statusOf(result, writing) {
    switch (result.outcome) {
        case Outcome.Exception:
            if (result.exception === 2) return writing ? StatusCodes.BadNotWritable : StatusCodes.BadNotReadable;
            if (result.exception === 3) return StatusCodes.BadOutOfRange;
            return StatusCodes.BadDeviceFailure;
        case Outcome.NoAnswer:
            return StatusCodes.BadTimeout;
        default:
            return StatusCodes.BadCommunicationError;
    }
}

function freePort() {
    return new Promise((resolve, reject) => {
        const probe = net.createServer();
        probe.once("error", reject);
        probe.listen(0, "127.0.0.1", () => {
            const { port } = probe.address();
            probe.close(() => resolve(port));
        });
    });
}

// Values a drive's parameters hold at start; every other item starts at 0.
const fixed = { "P09.41@WORD": 2, "P09.42@WORD": 5, "ST00.16@WORD": 107, "ST00.18@WORD": 1 };

function parameterNames() {
    const names = [];
    for (let i = 0; i <= 10; i++) names.push(`P00.${String(i).padStart(2, "0")}@WORD`);
    names.push("P09.41@WORD", "P09.42@WORD");
    return names;
}

function statusNames() {
    const names = [];
    for (let i = 0; i <= 18; i++) names.push(`ST00.${String(i).padStart(2, "0")}@WORD`);
    return names;
}

function extraItems(csv) {
    const items = {};
    if (!csv) return items;
    for (const entry of csv.split(",")) {
        const text = entry.trim();
        if (!text) continue;
        const [name, value] = text.split("=");
        const number = value === undefined ? 0 : Number(value);
        if (!/^[A-Za-z0-9_.@]+$/.test(name) || !Number.isInteger(number) || number < 0 || number > 65535) {
            throw new Error(`bad item "${text}"`);
        }
        items[name] = number;
    }
    return items;
}

async function main() {
    const gateway = gatewayOptions();
    const requested = Number(option("--port", "0"));
    const port = requested > 0 ? requested : await freePort();
    const pki = option("--pki", fs.mkdtempSync(path.join(os.tmpdir(), "velmont-opcua-")));
    const tokenLifetime = Number(option("--token-lifetime", "600000"));
    const extra = extraItems(option("--items", ""));

    // The drive first: without it a gateway has nothing to serve.
    let line = null;
    if (gateway) {
        line = new DriveLine({ host: gateway.host, port: gateway.port, node: gateway.node });
        try {
            await line.open();
        } catch (err) {
            throw new StartError(`cannot reach the drive at ${gateway.host}:${gateway.port}: ${err.message}`);
        }
    }

    // Sampling faster than the library's default floor, so watched items follow the drive.
    MonitoredItem.minimumSamplingInterval = 10;

    const server = new OPCUAServer({
        port,
        hostname: "127.0.0.1",
        securityModes: [MessageSecurityMode.None],
        securityPolicies: [SecurityPolicy.None],
        allowAnonymous: true,
        defaultSecureTokenLifetime: tokenLifetime,
        serverCertificateManager: new OPCUACertificateManager({
            rootFolder: path.join(pki, "server"),
            automaticallyAcceptUnknownCertificate: true,
        }),
        userCertificateManager: new OPCUACertificateManager({
            rootFolder: path.join(pki, "user"),
            automaticallyAcceptUnknownCertificate: true,
        }),
        serverCapabilities: { minSupportedSampleRate: 10 },
    });
    await server.initialize();

    const addressSpace = server.engine.addressSpace;
    const ns = addressSpace.getOwnNamespace();
    const objects = addressSpace.rootFolder.objects;

    const folder = (parent, id, name) => ns.addFolder(parent, { nodeId: `s=${id}`, browseName: name });

    // A WORD item held in memory; check() may refuse a write with a status of its own.
    const word = (device, prefix, name, initial, options = {}) => {
        let value = initial;
        const variable = ns.addVariable({
            componentOf: device,
            nodeId: `s=${prefix}.${name}`,
            browseName: name,
            dataType: "UInt16",
            minimumSamplingInterval: 10,
            accessLevel: options.readOnly ? "CurrentRead" : "CurrentRead | CurrentWrite",
            userAccessLevel: options.readOnly ? "CurrentRead" : "CurrentRead | CurrentWrite",
            value: {
                get: () => new Variant({ dataType: DataType.UInt16, value: options.live ? options.live() : value }),
                set: (variant) => {
                    if (options.check) {
                        const refusal = options.check(variant.value);
                        if (refusal) return refusal;
                    }
                    value = variant.value;
                    return StatusCodes.Good;
                },
            },
        });
        return variable;
    };

    // A WORD item of the drive behind the gateway: every read and write is a Modbus transaction.
    // node-opcua asks refreshFunc for a fresh value before it answers a Read (maxAge 0) and at
    // each sample of a monitored item, and waits for its callback; the value read is the one
    // served. A write answers when the drive has confirmed or refused it.
    const driveWord = (device, prefix, name, register, options = {}) => {
        const access = options.readOnly ? "CurrentRead" : "CurrentRead | CurrentWrite";
        const variable = ns.addVariable({
            componentOf: device,
            nodeId: `s=${prefix}.${name}`,
            browseName: name,
            dataType: "UInt16",
            minimumSamplingInterval: 10,
            accessLevel: access,
            userAccessLevel: access,
        });
        variable.bindVariable(
            {
                refreshFunc: (callback) => {
                    line.read(register).then((result) => {
                        const now = new Date();
                        const dataValue =
                            result.outcome === Outcome.Answer
                                ? new DataValue({
                                      value: new Variant({ dataType: DataType.UInt16, value: result.value }),
                                      sourceTimestamp: now,
                                      serverTimestamp: now,
                                  })
                                : new DataValue({ statusCode: statusOf(result, false), serverTimestamp: now });
                        callback(null, dataValue);
                    }).catch(complain);
                },
                set: (variant, callback) => {
                    line.write(register, variant.value).then((result) => {
                        callback(null, result.outcome === Outcome.Answer ? StatusCodes.Good : statusOf(result, true));
                    }).catch(complain);
                },
            },
            true
        );
        return variable;
    };

    // What industrial servers show of each device for their own use; browsers pass "_" names over.
    const deviceSystem = (device, prefix, name) => {
        const system = folder(device, `${prefix}._System`, "_System");
        const fixedItem = (item, dataType, value) =>
            ns.addVariable({
                componentOf: system,
                nodeId: `s=${prefix}._System.${item}`,
                browseName: item,
                dataType,
                accessLevel: "CurrentRead",
                userAccessLevel: "CurrentRead",
                value: { dataType: DataType[dataType], value },
            });
        fixedItem("_DeviceId", "String", name);
        fixedItem("_Enabled", "Boolean", true);
    };

    const noChannels = process.argv.includes("--no-channels");
    const channel = noChannels ? null : folder(objects, "Channel1", "Channel1");
    const system = folder(objects, "_System", "_System");
    folder(system, "_System._Info", "_Info");

    const started = Date.now();
    const addDevice = (name, items) => {
        const prefix = `Channel1.${name}`;
        const device = folder(channel, prefix, name);
        for (const p of parameterNames()) {
            // P00.10 stands for a parameter with a range: the drive refuses anything above 1000.
            const check = p === "P00.10@WORD" ? (v) => (v > 1000 ? StatusCodes.BadOutOfRange : null) : null;
            word(device, prefix, p, fixed[p] ?? 0, { check });
        }
        for (const s of statusNames()) {
            let live = null;
            if (s === "ST00.01@WORD") live = () => (Math.floor((Date.now() - started) / 1000) % 2 === 0 ? 1 : 0);
            if (s === "ST00.03@WORD") live = () => Math.floor((Date.now() - started) / 100) % 600;
            word(device, prefix, s, fixed[s] ?? 0, { readOnly: true, live });
        }
        for (const [item, value] of Object.entries(items)) word(device, prefix, item, value);
        deviceSystem(device, prefix, name);
    };
    const addGatewayDevice = (name) => {
        const prefix = `Channel1.${name}`;
        const device = folder(channel, prefix, name);
        for (const register of gateway.registers) driveWord(device, prefix, parameterItem(register), register);
        for (let i = 0; i <= 17; i++) {
            const item = `ST00.${String(i).padStart(2, "0")}@WORD`;
            driveWord(device, prefix, item, 0x2101 + i, { readOnly: true });
        }
        // Not the drive's: the module's own word on how its line fares.
        word(device, prefix, "ST00.18@WORD", 1, { readOnly: true, live: () => (line.linkUp ? 1 : 0) });
        deviceSystem(device, prefix, name);
    };
    if (channel) {
        if (gateway) {
            addGatewayDevice("Device1");
        } else {
            addDevice("Device1", extra);
        }
        addDevice("Device2", {});
        folder(channel, "Channel1._Hidden", "_Hidden");
    }

    await server.start();
    if (line && !line.socket) {
        // The drive went away while the server started.
        try {
            await line.open();
        } catch (err) {
            await server.shutdown(0);
            throw new StartError(`lost the drive at ${gateway.host}:${gateway.port}: ${err.message}`);
        }
    }
    process.stdout.write(`ready ${port}\n`);

    let stopping = false;
    const stop = async () => {
        if (stopping) return;
        stopping = true;
        try {
            if (line) line.close();
            await server.shutdown(0);
        } finally {
            process.exit(0);
        }
    };
    process.on("SIGTERM", stop);
    process.on("SIGINT", stop);
}

main().catch((err) => {
    if (err instanceof StartError) {
        process.stderr.write(`server failed: ${err.message}\n`);
        process.exit(2);
    }
    process.stderr.write(`server failed: ${err && err.stack ? err.stack : err}\n`);
    process.exit(1);
});
