#!/usr/bin/env python3
"""Writes the benchmarks' inputs: end-of-game statistics messages as the game server sends them, in
JSON, YAML and MessagePack, the three encodings of each carrying the same value.

usage: make_inputs.py OUTDIR [BIG_BYTES]

  match.json, match.yaml, match.msgpack  one message: two teams of five players with 70 named
                                         statistics each (about 32 KB of JSON)
  big.json,   big.yaml,   big.msgpack    a list of distinct messages, about BIG_BYTES of JSON
                                         (5,000,000 when not given)

Deterministic: the same bytes on every machine and Python version (its own number sequence, its
own YAML and MessagePack writers), with the standard library only."""
import json
import os
import struct
import sys

# Named statistics of a player: what the plugin reads by name, item slots, and neutral fillers up
# to 69; each player also has WIN or LOSE.
STATISTICS = (["KILLS", "DEATHS", "ASSISTS", "LEVEL", "GOLD_EARNED", "GOLD_SPENT", "MINIONS_KILLED"]
              + ["ITEM%d" % slot for slot in range(7)]
              + ["COUNTER_%02d" % n for n in range(55)])
# Names that exercise the decoders' text paths: accents, other scripts, wide characters, quotes,
# backslashes and control characters.
PLAYER_NAMES = ["Quillfeather", "Nightjar", "Élodie la Brave", "Добрыня", "별빛 수호자", "moss and stone",
                "Grüßgott", "Tidecaller", "風の旅人", "Say \"hello\"", "tab\tseparated", "año nuevo",
                "Lark99", "OneMoreGame", "Δelta", "C:\\games\\player"]
SKINS = ["Aurel", "Brisa", "Corvo", "Dusk", "Ember", "Fennec", "Galen", "Hollow", "Iris", "Juno"]
MUTATORS = ["fog", "draft", "restricted", "event", "mirror"]


class Sequence:
    """SplitMix64: a small generator whose numbers depend on the seed alone."""

    MASK = (1 << 64) - 1

    def __init__(self, seed):
        self.state = seed & self.MASK

    def next64(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & self.MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & self.MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & self.MASK
        return z ^ (z >> 31)

    def between(self, low, high):
        """A whole number from low to high, both included."""
        return low + self.next64() % (high - low + 1)

    def chance(self, percent):
        return self.between(1, 100) <= percent

    def pick(self, choices):
        return choices[self.between(0, len(choices) - 1)]

    def shuffled(self, items):
        items = list(items)
        for i in range(len(items) - 1, 0, -1):
            j = self.between(0, i)
            items[i], items[j] = items[j], items[i]
        return items


def player(seq, team_id, won):
    statistics = []
    for name in STATISTICS:
        # Most counters are small; gold and a few others run into the tens of thousands.
        value = seq.between(0, 300) if seq.chance(75) else seq.between(1000, 65000)
        statistics.append({"statTypeName": name, "value": value})
    statistics.append({"statTypeName": "WIN" if won else "LOSE", "value": 1})
    return {
        "botPlayer": False, "championId": seq.between(1, 160), "elo": seq.between(700, 3000),
        "eloChange": seq.between(0, 40) - 20, "gameId": 0, "leaver": seq.chance(3), "leaves": seq.between(0, 4),
        "level": seq.between(1, 800), "losses": seq.between(0, 2500), "profileIconId": seq.between(0, 5000),
        "skinIndex": seq.between(0, 30), "skinName": seq.pick(SKINS), "spell1Id": seq.pick([1, 4, 7, 12]),
        "spell2Id": seq.pick([3, 6, 11, 14]), "statistics": seq.shuffled(statistics),
        "summonerName": seq.pick(PLAYER_NAMES), "teamId": team_id,
        "userId": seq.between(1 << 40, (1 << 63) - 1), "wins": seq.between(0, 2500),
    }


def team(seq):
    full_id = "TEAM-%08x" % seq.between(0, 0xFFFFFFFF) if seq.chance(50) else ""
    return {"memberStatusString": "", "name": "", "secondsUntilEligibleForDeletion": 0, "tag": "",
            "teamId": {"fullId": full_id}}


def message(seed):
    seq = Sequence(seed)
    won = seq.chance(50)
    game_id = seq.between(5_000_000_000, 8_000_000_000)
    first = seq.between(0, len(MUTATORS) - 1)
    return {
        "basePoints": seq.between(0, 150), "battleBoostIpEarned": 0, "boostIpEarned": 0, "boostXpEarned": 0,
        "causedEarlySurrender": False, "coOpVsAiMinutesLeftToday": seq.between(0, 180),
        "coOpVsAiMsecsUntilReset": seq.between(0, 86_400_000), "completionBonusPoints": seq.between(0, 60),
        "customMinutesLeftToday": 0, "customMsecsUntilReset": -1, "difficulty": "",
        "earlySurrenderAccomplice": False, "elo": seq.between(700, 3000), "eloChange": seq.between(0, 40) - 20,
        "experienceEarned": seq.between(40, 450), "experienceTotal": seq.between(0, 4000), "firstWinBonus": 0,
        "gameEndedInEarlySurrender": False, "gameId": game_id, "gameLength": seq.between(600, 3600),
        "gameMode": "CLASSIC", "gameMutators": [MUTATORS[first], MUTATORS[(first + 2) % len(MUTATORS)]],
        "gameType": "MATCHED_GAME", "imbalancedTeamsNoPoints": False, "invalid": False,
        "ipEarned": seq.between(0, 250), "ipTotal": seq.between(0, 90_000), "leveledUp": seq.chance(8),
        "loyaltyBoostIpEarned": 0, "loyaltyBoostXpEarned": 0, "myTeamInfo": team(seq), "myTeamStatus": "",
        "newSpells": [{"spellId": seq.pick([4, 12, 21])}] if seq.chance(15) else [],
        "otherTeamInfo": team(seq),
        "otherTeamPlayerParticipantStats": [player(seq, 200, not won) for _ in range(5)],
        "partyRewardsBonusIpEarned": 0,
        "pointsPenalties": [{"penalty": seq.between(0, 3000) / 1000, "type": "LEAVER"}] if seq.chance(25) else [],
        "previousLevel": seq.between(1, 800), "previousXpTotal": seq.between(0, 4000), "queueBonusEarned": 0,
        "queueType": "RANKED_SOLO_5x5", "ranked": True, "reportGameId": game_id,
        "roomName": "room-%d" % seq.between(10**9, 10**10 - 1), "roomPassword": "%016x" % seq.next64(),
        "sendStatsToTournamentProvider": False, "skinId": 0, "skinIndex": seq.between(0, 30),
        "summonerName": seq.pick(PLAYER_NAMES), "talentPointsGained": 0,
        "teamEarlySurrendered": False, "teamPlayerParticipantStats": [player(seq, 100, won) for _ in range(5)],
        "timeUntilNextFirstWinBonus": seq.between(0, 72_000_000), "userId": seq.between(1 << 40, (1 << 63) - 1),
        "vornBonusIp": 0, "zpEarned": 0,
    }


def json_text(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def yaml_scalar(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return repr(value)
    # A JSON string is a YAML double-quoted scalar with the same escapes.
    return json.dumps(value, ensure_ascii=False)


def yaml_lines(value, indent, lines):
    """Block style: mappings and lists one entry a line, empty ones in flow style."""
    pad = " " * indent
    entries = value.items() if isinstance(value, dict) else ((None, item) for item in value)
    for key, item in entries:
        lead = pad + ("%s:" % key if key is not None else "-")
        if isinstance(item, (dict, list)) and item:
            if key is None:
                # A list element's first entry shares the dash's line.
                nested = []
                yaml_lines(item, indent + 2, nested)
                lines.append(pad + "- " + nested[0][indent + 2:])
                lines.extend(nested[1:])
            else:
                lines.append(lead)
                yaml_lines(item, indent + 2, lines)
        elif isinstance(item, (dict, list)):
            lines.append(lead + (" {}" if isinstance(item, dict) else " []"))
        else:
            lines.append(lead + " " + yaml_scalar(item))


def yaml_text(value):
    lines = []
    yaml_lines(value, 0, lines)
    return "\n".join(lines) + "\n"


def msgpack_bytes(value, out):
    """The smallest MessagePack form of each value."""
    if value is None:
        out.append(b"\xc0")
    elif isinstance(value, bool):
        out.append(b"\xc3" if value else b"\xc2")
    elif isinstance(value, int):
        if 0 <= value <= 0x7F:
            out.append(struct.pack("B", value))
        elif -32 <= value < 0:
            out.append(struct.pack("b", value))
        elif value > 0:
            for tag, form, limit in ((0xCC, "B", 0xFF), (0xCD, ">H", 0xFFFF), (0xCE, ">I", 0xFFFFFFFF),
                                     (0xCF, ">Q", (1 << 64) - 1)):
                if value <= limit:
                    out.append(struct.pack("B", tag) + struct.pack(form, value))
                    break
        else:
            for tag, form, limit in ((0xD0, "b", 1 << 7), (0xD1, ">h", 1 << 15), (0xD2, ">i", 1 << 31),
                                     (0xD3, ">q", 1 << 63)):
                if value >= -limit:
                    out.append(struct.pack("B", tag) + struct.pack(form, value))
                    break
    elif isinstance(value, float):
        out.append(b"\xcb" + struct.pack(">d", value))
    elif isinstance(value, str):
        data = value.encode("utf-8")
        size = len(data)
        if size <= 31:
            out.append(struct.pack("B", 0xA0 | size))
        elif size <= 0xFF:
            out.append(b"\xd9" + struct.pack("B", size))
        elif size <= 0xFFFF:
            out.append(b"\xda" + struct.pack(">H", size))
        else:
            out.append(b"\xdb" + struct.pack(">I", size))
        out.append(data)
    else:
        items = list(value.items()) if isinstance(value, dict) else value
        size = len(items)
        short, two, four = (0x80, b"\xde", b"\xdf") if isinstance(value, dict) else (0x90, b"\xdc", b"\xdd")
        if size <= 15:
            out.append(struct.pack("B", short | size))
        elif size <= 0xFFFF:
            out.append(two + struct.pack(">H", size))
        else:
            out.append(four + struct.pack(">I", size))
        for item in items:
            if isinstance(value, dict):
                msgpack_bytes(item[0], out)
                msgpack_bytes(item[1], out)
            else:
                msgpack_bytes(item, out)


def write_all(directory, name, value):
    with open(os.path.join(directory, name + ".json"), "w", encoding="utf-8", newline="") as out:
        out.write(json_text(value))
    with open(os.path.join(directory, name + ".yaml"), "w", encoding="utf-8", newline="") as out:
        out.write(yaml_text(value))
    parts = []
    msgpack_bytes(value, parts)
    with open(os.path.join(directory, name + ".msgpack"), "wb") as out:
        out.write(b"".join(parts))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    directory = sys.argv[1]
    big_bytes = int(sys.argv[2]) if len(sys.argv) == 3 else 5_000_000
    os.makedirs(directory, exist_ok=True)
    write_all(directory, "match", message(1))
    messages, size = [], 2  # the list's brackets
    while size < big_bytes:
        messages.append(message(1000 + len(messages)))
        size += len(json_text(messages[-1]).encode("utf-8")) + 1
    write_all(directory, "big", messages)
    for name in sorted(os.listdir(directory)):
        print("%-14s %10d bytes" % (name, os.path.getsize(os.path.join(directory, name))))


if __name__ == "__main__":
    main()
