#!/usr/bin/env python3
"""Writes data/LongLat.Ini (GBK) from a table of provinces and places: one line per place,
"number=number,province,place,longitude,latitude", places of one province together.

Usage: make-longlat.py TABLE OUT  (TABLE: "province|place|lon|lat;place|lon|lat;..." per line)
"""
import sys

def main(table, out):
    lines = ["[Items]"]
    n = 0
    for raw in open(table, encoding="utf-8"):
        raw = raw.strip()
        if not raw or raw.startswith("#"):
            continue
        province, rest = raw.split("|", 1)
        for place in rest.split(";"):
            name, lon, lat = place.split("|")
            n += 1
            lines.append(f"{n}={n},{province},{name},{float(lon):.2f},{float(lat):.2f}")
    with open(out, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("gbk"))
    return n

if __name__ == "__main__":
    print(main(sys.argv[1], sys.argv[2]), "places")
