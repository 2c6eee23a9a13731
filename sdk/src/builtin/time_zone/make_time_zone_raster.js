#!/usr/bin/env node
// Development-time generator of the world raster of standard-time offsets that
// the SDK embeds (time_zone_raster.z). Not run by the build: its result is
// committed.
//
//   npm install @photostructure/tz-lookup@11.8.0
//   node make_time_zone_raster.js [output]      (needs python3 beside it)
//
// Grid: 4,500 columns of 0.08 degrees from longitude -168.08443 eastwards (the
// last 149 wrap past 180), 3,298 Miller-projected rows from the south pole,
// stored column by column. Each cell is sampled at its centre: the zone there
// comes from tz-lookup, its standard offset from the machine's tzdata
// (zone_offsets.py), and the byte is 126 + 8 x hours. Open sea and Antarctica
// carry the nautical zone of the cell's longitude.
'use strict';

const path = require('path');
const fs = require('fs');
const zlib = require('zlib');
const { execFileSync } = require('child_process');
const tzlookup = require('@photostructure/tz-lookup');

const COLUMNS = 4500;
const ROWS = 3298;
const WEST = -168.08443;
const STEP = 0.08;
const EQUATOR_ROW = 1649.0000000000002;
const ROW_SCALE = 894.8679236497411;
const LAT_TERM = 0.0069813170079773184;

function cellLongitude(c) {
  const lon = WEST + STEP * (c + 0.5);
  return lon >= 180 ? lon - 360 : lon;
}

// Inverse of row = EQUATOR_ROW + ROW_SCALE * ln(tan(pi/4 + LAT_TERM * lat)).
function cellLatitude(r) {
  const y = (r + 0.5 - EQUATOR_ROW) / ROW_SCALE;
  return (Math.atan(Math.exp(y)) - Math.PI / 4) / LAT_TERM;
}

// Nautical zones: 15-degree bands centred on multiples of 15 degrees, whole
// hours, the half-bands at the date line +12 to the west of it and -12 east.
function nauticalHours(lon) {
  const h = lon / 15;
  return Math.sign(h) * Math.round(Math.abs(h));
}

function isNautical(zone) {
  return zone.startsWith('Etc/') || zone.startsWith('Antarctica/') || zone === 'UTC';
}

function main() {
  const out = process.argv[2] || path.join(__dirname, 'time_zone_raster.z');
  const lats = new Float64Array(ROWS);
  for (let r = 0; r < ROWS; ++r) lats[r] = cellLatitude(r);

  // Zone index per cell (0 = nautical), then offsets for the named zones.
  const zoneIndex = new Map();
  const zoneNames = [];
  const cells = new Uint16Array(COLUMNS * ROWS);
  for (let c = 0; c < COLUMNS; ++c) {
    const lon = cellLongitude(c);
    for (let r = 0; r < ROWS; ++r) {
      const zone = tzlookup(lats[r], lon);
      if (isNautical(zone)) continue;
      let i = zoneIndex.get(zone);
      if (i === undefined) {
        zoneNames.push(zone);
        i = zoneNames.length;
        zoneIndex.set(zone, i);
      }
      cells[c * ROWS + r] = i;
    }
  }

  const answer = execFileSync('python3', [path.join(__dirname, 'zone_offsets.py')],
                              { input: zoneNames.join('\n') + '\n' }).toString();
  const minutes = new Map();
  for (const line of answer.split('\n')) {
    const [name, m] = line.trim().split(' ');
    if (name) minutes.set(name, Number(m));
  }
  const zoneByte = new Uint8Array(zoneNames.length + 1);
  zoneNames.forEach((name, k) => {
    const m = minutes.get(name);
    if (m === undefined || m % 7.5 !== 0)
      throw new Error(`no offset in steps of 7.5 minutes for ${name}: ${m}`);
    zoneByte[k + 1] = 126 + m / 7.5;
  });

  const raster = Buffer.alloc(COLUMNS * ROWS);
  const seen = new Map();
  for (let c = 0; c < COLUMNS; ++c) {
    const nautical = 126 + 8 * nauticalHours(cellLongitude(c));
    for (let r = 0; r < ROWS; ++r) {
      const k = cells[c * ROWS + r];
      const b = k === 0 ? nautical : zoneByte[k];
      raster[c * ROWS + r] = b;
      seen.set(b, (seen.get(b) || 0) + 1);
    }
  }

  const packed = zlib.deflateSync(raster, { level: 9, memLevel: 9 });
  fs.writeFileSync(out, packed);
  const bytes = [...seen.keys()].sort((a, b) => a - b);
  console.log(`${zoneNames.length} zones; ${packed.length} bytes compressed from ${raster.length}`);
  console.log('bytes present: ' + bytes.map((b) => `${b} (${(b - 126) / 8} h)`).join(', '));
}

main();
