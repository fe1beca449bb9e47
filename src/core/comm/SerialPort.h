// Opening a serial device into a port slot, closing it, and queuing entries for the writer. The device is
// opened non-blocking and exclusive, in raw mode with the line settings of the port dialog; the reader and
// writer threads do the I/O.
#pragma once

#include <string>
#include <termios.h>

#include "util/Bytes.h"

namespace brellis {

// The device path for a port name: a path starting with "/" as it is; "COMn", "COMn:" and "\\.\COMn"
// (letters in any case) name /dev/ttyS(n-1), so settings written on Windows still find the first port.
// Empty when the name names no device.
std::string SerialDevicePath(const std::string& portName);

// Raw mode without flow control, receiver on, modem lines ignored, reads that wait for one byte, and the
// line settings of the arguments (codes as for OpenPort). False when the baud rate is not one of the
// speeds of termios or a code is out of range. A pty keeps only part of this: it has no parity and no
// byte size of its own.
bool SetLineSettings(termios& tio, int baudRate, int parity, int stopBits, int byteSize);

// Opens the named device into the slot with the baud rate, parity code (0 none, 1 odd, 2 even, 3 mark,
// 4 space), stop-bit code (0 one, 1 one and a half, taken as two, 2 two) and byte size (5..8). False for a
// slot outside 1..6; true without touching it when the slot is already open. On failure the day log gets
// "系统 打开端口 COM<slot> 失败" and the slot stays closed. Opening discards what waited in the device's
// input and empties the slot's received and send lists.
bool OpenPort(int slot, const std::string& portName, int baudRate, int parity, int stopBits, int byteSize);

// Closes the slot's device if it is open and empties the slot's received and send lists (open or not);
// slots outside 1..6 are ignored. Call it after the reader and the writer have stopped.
void ClosePort(int slot);

// Queues an entry for the writer, at the head or at the tail of the slot's send list, and wakes the writer.
// Nothing for a slot outside 1..6 or a closed slot. Waits as long as it takes for the list's mutex.
void PutToSend(int slot, const Bytes& entry, bool atHead);

} // namespace brellis
