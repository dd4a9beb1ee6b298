#!/usr/bin/python3
"""A Modbus RTU slave, built on pymodbus, that is not a VQ drive: it answers at its node
address, but holds no register below wire address 0x2000, so a read of P0.00 (wire address 0)
gets exception 02 (illegal data address).

Prints "ready" on stdout once the port is open, and stops cleanly on SIGTERM.
"""

import argparse
import asyncio
import logging
import signal
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server import StartAsyncSerialServer

FIRST_REGISTER = 0x2000


async def serve(args):
    block = ModbusSequentialDataBlock(FIRST_REGISTER, [0] * 16)
    slave = ModbusSlaveContext(hr=block, zero_mode=True)
    context = ModbusServerContext(slaves={args.node: slave}, single=False)
    server = await StartAsyncSerialServer(
        context=context,
        framer=ModbusRtuFramer,
        port=args.device,
        baudrate=19200,
        ignore_missing_slaves=True,
        defer_start=True,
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
    parser.add_argument("--node", type=int, default=1)
    args = parser.parse_args()
    logging.basicConfig(level=logging.CRITICAL, force=True)
    asyncio.run(serve(args))
    return 0


if __name__ == "__main__":
    sys.exit(main())
