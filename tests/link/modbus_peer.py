#!/usr/bin/python3
"""An independent Modbus serial slave for the link tests, built on pymodbus.

Serves holding registers 0..(count-1) on the wire (register numbers 1..count as the
program counts them) at one node address, in RTU or ASCII mode, on the given device
(one end of a socat pseudo-terminal pair). Register k starts at value (k * 7 - 300) as a
signed 16-bit number, so that reads can be checked without asking the peer.

A read reply whose first register holds CORRUPT_MARK is sent with its check damaged, the way
line noise would leave it, so that the master's checksum handling can be tested against a
peer that otherwise speaks correct Modbus.

With --image FILE it serves a drive's register image instead: one "register value" pair per
line (register numbers one-based as the program counts them, values signed or unsigned 16-bit);
a register not in the image is answered with exception 02, as a drive answers an address it
does not have.

Prints "ready" on stdout once the port is open, and stops cleanly on SIGTERM.
"""

import argparse
import asyncio
import logging
import signal
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext,
                                ModbusSparseDataBlock)
from pymodbus.framer.ascii_framer import ModbusAsciiFramer
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.register_read_message import ReadHoldingRegistersResponse
from pymodbus.server import StartAsyncSerialServer

CORRUPT_MARK = 0x5A5A
REGISTER_COUNT = 200


def initial_value(k):
    return (k * 7 - 300) & 0xFFFF


class SturdyAsciiFramer(ModbusAsciiFramer):
    """pymodbus 3.0 keeps an ASCII frame with a bad LRC in its buffer and never answers again;
    a real slave drops that frame and waits for the next one."""

    def checkFrame(self):
        while True:
            start = self._buffer.find(self._start)
            if start == -1:
                return False
            self._buffer = self._buffer[start:]
            end = self._buffer.find(self._end)
            if end == -1:
                return False
            try:
                if super().checkFrame():
                    return True
            except ValueError:  # characters that are not hex digits
                pass
            self._buffer = self._buffer[end + len(self._end):]


def corrupting_manipulator(framer_class):
    framer = framer_class(decoder=None)

    def manipulate(response):
        if isinstance(response, ReadHoldingRegistersResponse) and response.registers \
                and response.registers[0] == CORRUPT_MARK:
            packet = bytearray(framer.buildPacket(response))
            if framer_class is ModbusRtuFramer:
                packet[-1] ^= 0x01  # high byte of the CRC
            else:
                # Last LRC digit, before CR LF: keep it a hex digit, change its value.
                packet[-3] = ord("1") if packet[-3] != ord("1") else ord("2")
            return bytes(packet), True
        return response, False

    return manipulate


def read_image(path):
    """Wire address -> unsigned value, from "register value" lines."""
    image = {}
    with open(path, encoding="ascii") as lines:
        for line in lines:
            if line.strip():
                register, value = (int(field) for field in line.split())
                image[register - 1] = value & 0xFFFF
    return image


async def serve(args):
    if args.image:
        block = ModbusSparseDataBlock(read_image(args.image))
    else:
        block = ModbusSequentialDataBlock(0, [initial_value(k) for k in range(REGISTER_COUNT)])
        block.setValues(args.corrupt_register, [CORRUPT_MARK])
    slave = ModbusSlaveContext(hr=block, zero_mode=True)
    context = ModbusServerContext(slaves={args.node: slave}, single=False)
    framer = ModbusRtuFramer if args.mode == "rtu" else SturdyAsciiFramer
    server = await StartAsyncSerialServer(
        context=context,
        framer=framer,
        port=args.device,
        baudrate=19200,
        ignore_missing_slaves=True,
        defer_start=True,
        response_manipulator=corrupting_manipulator(framer),
    )
    await server.start()
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)
    print("ready", flush=True)
    await stop.wait()
    await server.shutdown()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--device", required=True)
    parser.add_argument("--mode", choices=("rtu", "ascii"), required=True)
    parser.add_argument("--node", type=int, default=1)
    parser.add_argument("--corrupt-register", type=int, default=REGISTER_COUNT - 1,
                        help="wire address whose read replies are damaged")
    parser.add_argument("--image", help="register image to serve instead of the counting pattern")
    args = parser.parse_args()
    logging.basicConfig(level=logging.CRITICAL, force=True)
    asyncio.run(serve(args))
    return 0


if __name__ == "__main__":
    sys.exit(main())
