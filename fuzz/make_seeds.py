#!/usr/bin/env python3
"""Writes the binary seeds of the SFTP and agent fuzzers into corpus/ (the text seeds are
kept as they are). Run from anywhere; the output is deterministic."""
import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def u32(v):
    return struct.pack(">I", v)


def u64(v):
    return struct.pack(">Q", v)


def string(b):
    if isinstance(b, str):
        b = b.encode()
    return u32(len(b)) + b


def packet(kind, body):
    return u32(len(body) + 1) + bytes([kind]) + body


def attrs(size=None, ids=None, perms=None, times=None, extended=()):
    flags, body = 0, b""
    if size is not None:
        flags |= 1
        body += u64(size)
    if ids is not None:
        flags |= 2
        body += u32(ids[0]) + u32(ids[1])
    if perms is not None:
        flags |= 4
        body += u32(perms)
    if times is not None:
        flags |= 8
        body += u32(times[0]) + u32(times[1])
    if extended:
        flags |= 0x80000000
        body += u32(len(extended)) + b"".join(string(k) + string(v) for k, v in extended)
    return u32(flags) + body


def status(code, text=""):
    return packet(101, u32(0) + u32(code) + string(text) + string("en"))


def reply(raw, patch_id=True, split=False):
    """One reply record: control byte, 2-byte length, the bytes."""
    control = (1 if patch_id else 0) | (2 if split else 0)
    return bytes([control]) + struct.pack(">H", len(raw)) + raw


def session(split, limits):
    ext = string("limits@openssh.com") + string("1") if limits else b""
    out = reply(packet(2, u32(3) + ext), patch_id=False, split=split)
    if limits:
        out += reply(packet(201, u32(0) + u64(262144) + u64(261120) + u64(2048) + u64(64)), split=split)
    full = attrs(4096, (1000, 1000), 0o100644, (1700000000, 1700000001), [("x@y", "z")])
    out += reply(packet(104, u32(0) + u32(1) + string("/home/u") + string("") + attrs()), split=split)
    out += reply(packet(105, u32(0) + full), split=split)
    for code in (0, 0, 2, 0, 0):  # setstat, mkdir, remove, rmdir, rename
        out += reply(status(code, "No such file" if code else ""), split=split)
    out += reply(packet(102, u32(0) + string("dir-1")), split=split)
    names = u32(2) + string("a.txt") + string("-rw-r--r-- 1 u u 5 a.txt") + full
    names += string("sub") + string("drwxr-xr-x 2 u u 0 sub") + attrs(perms=0o40755)
    out += reply(packet(104, u32(0) + names), split=split)
    out += reply(status(1, "End of file"), split=split)
    out += reply(status(0), split=split)  # close of the directory
    out += reply(packet(102, u32(0) + string("file-1")), split=split)
    out += reply(packet(103, u32(0) + string("hello")), split=split)
    out += reply(status(1), split=split)
    out += reply(status(0), split=split)
    out += reply(packet(102, u32(0) + string("file-2")), split=split)
    out += reply(status(0), split=split)
    out += reply(status(0), split=split)
    return out


def write(folder, name, data):
    path = CORPUS / folder
    path.mkdir(parents=True, exist_ok=True)
    (path / name).write_bytes(data)


write("sftp_client_fuzz", "session_with_limits", session(split=False, limits=True))
write("sftp_client_fuzz", "session_split", session(split=True, limits=False))

# Packet reader: a step byte (0 u32, 1 u64, 2 string, 3 attributes) before each field.
write("sftp_packet_fuzz", "fields",
      b"\x00" + u32(7) + b"\x01" + u64(1 << 40) + b"\x02" + string("name") +
      b"\x03" + attrs(1, (2, 3), 0o644, (4, 5), [("a", "b"), ("c", "")]))
write("sftp_packet_fuzz", "empty_attrs", b"\x03" + attrs() + b"\x03" + attrs(size=0))

ed25519 = string("ssh-ed25519") + string(bytes(range(32)))
cert = string("ssh-ed25519-cert-v01@openssh.com") + string(bytes(32))
identities = bytes([12]) + u32(2) + string(ed25519) + string("me@host") + string(cert) + string("")
write("agent_reply_fuzz", "two_identities", u32(len(identities)) + identities)
write("agent_reply_fuzz", "no_identities", u32(5) + bytes([12]) + u32(0))
write("agent_reply_fuzz", "failure", u32(1) + bytes([5]))
