#!/usr/bin/env python3
"""Adds the reciters' English names to the recitation hosts file.

Usage: english_names.py QUA_REPO [HOSTS_JSON]

QUA_REPO is a checkout of Wider-Community/quranic-universal-audio (Apache
License 2.0; commit 8e535bc5e0c9b4d42d80632438a017bb30275052 was used), the
listing the hosts file's folders and Arabic names were read from. Each row
takes the "name_en" of the listing's manifest for the same reciter and style,
as published there; a row whose Arabic name carries the style (" - مجود")
carries it in English too (" - Mujawwad"). HOSTS_JSON defaults to
packages/surafolio/assets/recitation_hosts.json and is rewritten with a
"nameEn" after each row's "name"; nothing else changes. Run it again after
import_hosts.py.
"""
import json
import os
import sys
from collections import OrderedDict

EA = "data/audio/by_ayah/everyayah/"
MP3 = "data/audio/by_surah/mp3quran/"
# The manifest of each row, by table and index.
MANIFESTS = {
    "ayahRows": [
        EA + "abdulrahman_alsudaes.json",
        EA + "mishary_alafasi.json",
        EA + "mahmoud_khalil_al_hussary.json",
        EA + "mohammed_siddiq_al_minshawi.json",
        EA + "abdulbasit_abdulsamad_mujawwad.json",
        EA + "saud_al_shuraim.json",
        EA + "maher_al_meaqli.json",
        EA + "fares_abbad.json",
        EA + "ahmad_al_ajmy.json",
        EA + "abdulbasit_abdulsamad_mujawwad.json",
        EA + "mahmoud_khalil_al_hussary_mujawwad.json",
        EA + "ali_jaber.json",
    ],
    "surahRows": [
        EA + "mishary_alafasi.json",
        EA + "abdulbasit_abdulsamad.json",
        EA + "yasser_al_dosari.json",
        EA + "mohammed_jibreel.json",
        EA + "mahmoud_khalil_al_hussary.json",
        EA + "mohammed_siddiq_al_minshawi.json",
        EA + "maher_al_meaqli.json",
        EA + "abdulrahman_alsudaes.json",
        EA + "saud_al_shuraim.json",
        MP3 + "saad_al_ghamdi.json",
        MP3 + "abdullah_al_johany.json",
        MP3 + "nasser_alqatami.json",
        MP3 + "idrees_abkr.json",
        EA + "shaik_abu_bakr_al_shatri.json",
        EA + "hani_arrifai.json",
        EA + "mohammed_ayyub.json",
        EA + "abdullah_basfer.json",
        MP3 + "mahmoud_khalil_al_hussary_mujawwad.json",
        MP3 + "abdulbasit_abdulsamad_mujawwad.json",
        MP3 + "mohammed_siddiq_al_minshawi_mujawwad.json",
        EA + "ali_alhuthaifi.json",
    ],
}
STYLE_AR = " - مجود"
STYLE_EN = " - Mujawwad"


def fail(message):
    sys.exit("english_names: " + message)


def name_en(repo, path):
    with open(os.path.join(repo, path), encoding="utf-8") as f:
        meta = json.load(f).get("_meta", {})
    name = meta.get("name_en")
    if not isinstance(name, str) or not name.strip():
        fail(f"{path} has no name_en")
    return name


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    repo = sys.argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    hosts_path = sys.argv[2] if len(sys.argv) == 3 else os.path.join(
        here, "..", "..", "packages", "surafolio", "assets", "recitation_hosts.json")
    with open(hosts_path, encoding="utf-8") as f:
        hosts = json.load(f, object_pairs_hook=OrderedDict)
    for table, manifests in MANIFESTS.items():
        rows = hosts.get(table)
        if not isinstance(rows, list) or len(rows) != len(manifests):
            fail(f"{table} must hold {len(manifests)} rows")
        for i, row in enumerate(rows):
            english = name_en(repo, manifests[i])
            if row["name"].endswith(STYLE_AR):
                english += STYLE_EN
            out = OrderedDict()
            for key, value in row.items():
                if key != "nameEn":
                    out[key] = value
                if key == "name":
                    out["nameEn"] = english
            rows[i] = out
    with open(hosts_path, "w", encoding="utf-8") as f:
        json.dump(hosts, f, ensure_ascii=False, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
