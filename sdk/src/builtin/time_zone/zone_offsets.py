#!/usr/bin/env python3
"""Standard (non-daylight) UTC offsets of IANA zones, from the machine's tzdata.

Reads zone names, one a line, on standard input; writes "name minutes" lines.
The standard offset is the smaller of the offsets in force in mid-January and
mid-July: daylight saving moves clocks forward in one of the two seasons, and
the zones written with "negative" daylight saving (Europe/Dublin keeps its
summer time as the legal standard and moves back in winter) then still give the
winter time that the public calls standard. Development-time only.
"""
import sys
from datetime import datetime, timezone
from zoneinfo import ZoneInfo

YEAR = 2025


def standard_minutes(name):
    zone = ZoneInfo(name)
    offsets = []
    for month in (1, 7):
        t = datetime(YEAR, month, 15, 12, tzinfo=timezone.utc).astimezone(zone)
        offsets.append(t.utcoffset().total_seconds() / 60.0)
    return min(offsets)


def main():
    for line in sys.stdin:
        name = line.strip()
        if name:
            print(name, int(round(standard_minutes(name))))


if __name__ == "__main__":
    main()
