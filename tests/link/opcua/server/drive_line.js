// The Ethernet module's side of the drive's Modbus line: RTU frames to one node over a TCP stream
// (vqsim --tcp), one transaction at a time, each with its own reply time-out. Also the register
// numbering the module's items are named by.
//
// A reply must begin with the first byte that comes after the request; bytes between transactions
// are dropped, and after a failed transaction the line must be quiet for a moment before the next
// request goes out. A reply later than the time-out that comes during the next transaction is
// taken for that one's, as on a serial line: RTU replies carry nothing that names their request.
"use strict";

const net = require("net");

const READ_HOLDING = 0x03;
const WRITE_SINGLE = 0x06;
const EXCEPTION_FLAG = 0x80;

// CRC-16 of Modbus RTU: reflected polynomial 0xA001, starting at 0xFFFF; sent low byte first.
function crc16(bytes) {
    let crc = 0xffff;
    for (const byte of bytes) {
        crc ^= byte;
        for (let bit = 0; bit < 8; bit++) {
            crc = crc & 1 ? (crc >>> 1) ^ 0xa001 : crc >>> 1;
        }
    }
    return crc;
}

function withCrc(body) {
    const crc = crc16(body);
    return Buffer.concat([Buffer.from(body), Buffer.from([crc & 0xff, crc >> 8])]);
}

// The item of a parameter register: register g*256 + nn + 1 is "Pgg.nn@WORD". Null for a register
// that no two-digit group and number can name.
function parameterItem(register) {
    if (!Number.isInteger(register) || register < 1 || register > 0xffff) return null;
    const group = (register - 1) >> 8;
    const number = (register - 1) & 0xff;
    if (group > 99 || number > 99) return null;
    const two = (n) => String(n).padStart(2, "0");
    return `P${two(group)}.${two(number)}@WORD`;
}

// One register number a line, decimal or 0x hex; blank lines and "#" comments are passed over.
// Throws with the line's number for anything else.
function readRegisterList(text) {
    const registers = [];
    const seen = new Set();
    text.split(/\r?\n/).forEach((raw, index) => {
        const line = raw.replace(/#.*/, "").trim();
        if (!line) return;
        const register = /^0x[0-9a-f]+$/i.test(line) ? parseInt(line, 16) : /^\d+$/.test(line) ? Number(line) : NaN;
        if (parameterItem(register) === null) {
            throw new Error(`line ${index + 1}: "${line}" is no parameter register`);
        }
        if (!seen.has(register)) {
            seen.add(register);
            registers.push(register);
        }
    });
    return registers;
}

// What a transaction ended with: the value read (or written), a Modbus exception code, or why
// there was no usable answer.
const Outcome = { Answer: "answer", Exception: "exception", NoAnswer: "no answer", Broken: "broken", Down: "down" };

class DriveLine {
    constructor({ host, port, node, replyTimeoutMs = 1000, quietMs = 20, connectTimeoutMs = 1000 }) {
        Object.assign(this, { host, port, node, replyTimeoutMs, quietMs, connectTimeoutMs });
        this.socket = null;
        this.jobs = [];
        this.busy = false;
        this.current = null; // the transaction waiting for its reply
        this.dirty = false; // a failed transaction may leave its reply's remains on the line
        this.quietWaiter = null;
        // The module's link flag: up until a transaction gets no usable answer, up again with the
        // next well-formed reply (a refusal included: the drive answered).
        this.linkUp = true;
        this.closed = false;
    }

    // Connects; rejects with the reason when the drive cannot be reached.
    open() {
        return new Promise((resolve, reject) => {
            const socket = net.createConnection({ host: this.host, port: this.port });
            const timer = setTimeout(() => {
                socket.destroy();
                reject(new Error(`no connection within ${this.connectTimeoutMs} ms`));
            }, this.connectTimeoutMs);
            socket.once("error", (err) => {
                clearTimeout(timer);
                socket.destroy();
                reject(err);
            });
            socket.once("connect", () => {
                clearTimeout(timer);
                socket.removeAllListeners("error");
                this.attach(socket);
                resolve();
            });
        });
    }

    close() {
        this.closed = true;
        if (this.socket) this.socket.destroy();
        this.socket = null;
    }

    attach(socket) {
        socket.setNoDelay(true);
        socket.on("data", (chunk) => this.received(chunk));
        socket.on("error", () => {}); // "close" follows and says it all
        socket.on("close", () => {
            if (this.socket !== socket) return;
            this.socket = null;
            this.linkUp = false;
            if (this.current) this.current.finish({ outcome: Outcome.Down });
        });
        this.socket = socket;
    }

    // {outcome, value?, exception?} for function 03, one register at wire address register - 1.
    read(register) {
        return this.enqueue(READ_HOLDING, register - 1, 1);
    }

    // {outcome, exception?} for function 06.
    write(register, value) {
        return this.enqueue(WRITE_SINGLE, register - 1, value & 0xffff);
    }

    enqueue(fn, address, word) {
        return new Promise((resolve) => {
            this.jobs.push({ fn, address, word, resolve });
            this.pump();
        });
    }

    pump() {
        if (this.busy || this.jobs.length === 0) return;
        this.busy = true;
        const job = this.jobs.shift();
        this.transact(job)
            .catch(() => ({ outcome: Outcome.Down }))
            .then((result) => {
                this.linkUp = result.outcome === Outcome.Answer || result.outcome === Outcome.Exception;
                this.busy = false;
                job.resolve(result);
                this.pump();
            });
    }

    async transact(job) {
        if (this.closed) return { outcome: Outcome.Down };
        if (!this.socket) {
            try {
                await this.open();
            } catch {
                return { outcome: Outcome.Down };
            }
        }
        if (this.dirty) {
            await this.quiet();
            this.dirty = false;
            if (!this.socket) return { outcome: Outcome.Down };
        }
        const { fn, address, word } = job;
        const request = withCrc([this.node, fn, address >> 8, address & 0xff, word >> 8, word & 0xff]);
        const result = await new Promise((resolve) => {
            const current = {
                job,
                request,
                bytes: Buffer.alloc(0),
                finish: (r) => {
                    if (this.current !== current) return;
                    clearTimeout(current.timer);
                    this.current = null;
                    resolve(r);
                },
            };
            current.timer = setTimeout(() => current.finish({ outcome: Outcome.NoAnswer }), this.replyTimeoutMs);
            this.current = current;
            this.socket.write(request);
        });
        if (result.outcome !== Outcome.Answer && result.outcome !== Outcome.Exception) this.dirty = true;
        return result;
    }

    // Resolves once the line has been silent for quietMs: the rest of a spoilt reply is dropped.
    quiet() {
        return new Promise((resolve) => {
            const waiter = { timer: null, resolve };
            waiter.restart = () => {
                clearTimeout(waiter.timer);
                waiter.timer = setTimeout(() => {
                    this.quietWaiter = null;
                    resolve();
                }, this.quietMs);
            };
            this.quietWaiter = waiter;
            waiter.restart();
        });
    }

    received(chunk) {
        if (this.quietWaiter) this.quietWaiter.restart();
        const current = this.current;
        if (!current) return; // nobody asked: a late reply or noise between transactions
        current.bytes = Buffer.concat([current.bytes, chunk]);
        const verdict = parseReply(current.bytes, this.node, current.job);
        if (verdict) current.finish(verdict);
    }
}

// The reply to a request as far as it has come: null while more bytes are needed, otherwise the
// outcome. The frame must start with the first byte received; anything before it spoils it.
function parseReply(bytes, node, job) {
    if (bytes.length >= 1 && bytes[0] !== node) return { outcome: Outcome.Broken };
    if (bytes.length < 2) return null;
    let length;
    if (bytes[1] === (job.fn | EXCEPTION_FLAG)) {
        length = 5;
    } else if (bytes[1] !== job.fn) {
        return { outcome: Outcome.Broken };
    } else if (job.fn === READ_HOLDING) {
        if (bytes.length < 3) return null;
        length = 3 + bytes[2] + 2;
    } else {
        length = 8;
    }
    if (bytes.length < length) return null;
    const frame = bytes.subarray(0, length);
    const crc = crc16(frame.subarray(0, length - 2));
    if (frame[length - 2] !== (crc & 0xff) || frame[length - 1] !== crc >> 8) return { outcome: Outcome.Broken };
    if (frame[1] & EXCEPTION_FLAG) return { outcome: Outcome.Exception, exception: frame[2] };
    if (job.fn === READ_HOLDING) {
        if (frame[2] !== 2) return { outcome: Outcome.Broken };
        return { outcome: Outcome.Answer, value: (frame[3] << 8) | frame[4] };
    }
    // A write is confirmed by its own echo.
    const echoed = (frame[2] << 8) | frame[3];
    const written = (frame[4] << 8) | frame[5];
    if (echoed !== job.address || written !== job.word) return { outcome: Outcome.Broken };
    return { outcome: Outcome.Answer, value: written };
}

module.exports = { crc16, parameterItem, readRegisterList, DriveLine, Outcome };
