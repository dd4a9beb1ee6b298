// The OPC UA server the link tests talk to: an address space shaped like a drive gateway's
// (channels, devices, WORD items), security None, anonymous access, on 127.0.0.1.
//
//   node server.js [--port N] [--pki DIR] [--items CSV] [--token-lifetime MS]
//
// --port 0 (the default) takes a free port. Prints "ready <port>" once listening; SIGTERM stops it.
// --items adds WORD items to Channel1.Device1: "P01.00@WORD=3,P01.01@WORD" (value 0 when absent).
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
} = require("node-opcua");

function option(name, fallback) {
    const i = process.argv.indexOf(name);
    return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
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
    const requested = Number(option("--port", "0"));
    const port = requested > 0 ? requested : await freePort();
    const pki = option("--pki", fs.mkdtempSync(path.join(os.tmpdir(), "velmont-opcua-")));
    const tokenLifetime = Number(option("--token-lifetime", "600000"));
    const extra = extraItems(option("--items", ""));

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

    const channel = folder(objects, "Channel1", "Channel1");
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
    };
    addDevice("Device1", extra);
    addDevice("Device2", {});
    folder(channel, "Channel1._Hidden", "_Hidden");

    await server.start();
    process.stdout.write(`ready ${port}\n`);

    let stopping = false;
    const stop = async () => {
        if (stopping) return;
        stopping = true;
        try {
            await server.shutdown(0);
        } finally {
            process.exit(0);
        }
    };
    process.on("SIGTERM", stop);
    process.on("SIGINT", stop);
}

main().catch((err) => {
    process.stderr.write(`server failed: ${err && err.stack ? err.stack : err}\n`);
    process.exit(1);
});
