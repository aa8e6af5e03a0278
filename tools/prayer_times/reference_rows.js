#!/usr/bin/env node
// Writes the expected prayer times that tests/core/prayer holds our
// calculation against: a year of days at a few high-latitude places, every
// calculation method, both madhabs, as the reference library adhan 4.4.6
// (MIT) gives them with each method's standard parameters and nothing else
// set. The library is not part of the project; install it beside this
// script's output:
//
//     mkdir -p /tmp/adhan && cd /tmp/adhan && npm install adhan@4.4.6
//     NODE_PATH=/tmp/adhan/node_modules node tools/prayer_times/reference_rows.js \
//         > tests/fixtures/prayer/high_latitude_rows.txt
//
// Output, one line per place and method:
//     place lat lng method fajr sunrise dhuhr asrShafi asrHanafi maghrib isha
// Each of the seven columns holds the year's days in order, one character a
// day: the time in minutes after 0h UT of the day, as the change from the
// previous day's value of the column (from 0 before the first day). A change
// of -12..12 is one letter, A..Y with M for no change; any other change is
// written as a signed number in brackets, such as [+1320]; "_" marks a day
// without that time.
'use strict';
process.env.TZ = 'UTC'; // the library reads the date's calendar fields in local time

const adhan = require('adhan');

const YEAR = 2026;
const PLACES = [
    ['Oslo', 59.9139, 10.7522],
    ['Stockholm', 59.3293, 18.0686],
    ['Edinburgh', 55.9533, -3.1883],
    ['Reykjavik', 64.1466, -21.9426],
];
const METHODS = [
    ['umm_al_qura', 'UmmAlQura'],
    ['muslim_world_league', 'MuslimWorldLeague'],
    ['egyptian', 'Egyptian'],
    ['karachi', 'Karachi'],
    ['dubai', 'Dubai'],
    ['qatar', 'Qatar'],
    ['kuwait', 'Kuwait'],
    ['north_america', 'NorthAmerica'],
    ['singapore', 'Singapore'],
    ['turkey', 'Turkey'],
    ['tehran', 'Tehran'],
    ['moon_sighting_committee', 'MoonsightingCommittee'],
];

function minutesAfterMidnightUT(time, y, m, d) {
    const ms = time instanceof Date ? time.getTime() : NaN;
    return Number.isFinite(ms) ? Math.round((ms - Date.UTC(y, m, d)) / 60000) : null;
}

function encode(values) {
    let out = '';
    let last = 0;
    for (const v of values) {
        if (v === null) {
            out += '_';
            continue;
        }
        const delta = v - last;
        last = v;
        out += Math.abs(delta) <= 12 ? String.fromCharCode(77 + delta) : `[${delta >= 0 ? '+' : ''}${delta}]`;
    }
    return out;
}

for (const [place, lat, lng] of PLACES) {
    const coordinates = new adhan.Coordinates(lat, lng);
    for (const [id, name] of METHODS) {
        const columns = [[], [], [], [], [], [], []];
        for (let day = new Date(YEAR, 0, 1); day.getFullYear() === YEAR; day.setDate(day.getDate() + 1)) {
            const y = day.getFullYear(), m = day.getMonth(), d = day.getDate();
            const date = new Date(y, m, d);
            const shafi = new adhan.PrayerTimes(coordinates, date, adhan.CalculationMethod[name]());
            const hanafiParams = adhan.CalculationMethod[name]();
            hanafiParams.madhab = adhan.Madhab.Hanafi;
            const hanafi = new adhan.PrayerTimes(coordinates, date, hanafiParams);
            const row = [shafi.fajr, shafi.sunrise, shafi.dhuhr, shafi.asr, hanafi.asr, shafi.maghrib, shafi.isha];
            row.forEach((t, i) => columns[i].push(minutesAfterMidnightUT(t, y, m, d)));
        }
        console.log([place, lat, lng, id, ...columns.map(encode)].join(' '));
    }
}
