"""A labelled set of 161 synthetic stills of one made-up sensor, made by the tests: a white-point
curve, an AWB pipeline with 20 light sources along it, and one line per still with its truth,
the camera's own white, the light level and a scene name (scenes in three groups, one of them
with a long name)."""
import json
import math
import os

CURVE = [(2300.0, 0.95, 0.24), (2800.0, 0.80, 0.30), (4000.0, 0.60, 0.48), (5500.0, 0.48, 0.62),
         (7500.0, 0.38, 0.80)]
GROUPS = ["g05", "g06", "g08-indoor-and-outdoor-scenes-of-the-office"]


def curve_at(ct):
    for (ct0, r0, b0), (ct1, r1, b1) in zip(CURVE, CURVE[1:]):
        if ct <= ct1:
            t = max(0.0, (ct - ct0) / (ct1 - ct0))
            return r0 + t * (r1 - r0), b0 + t * (b1 - b0)
    return CURVE[-1][1], CURVE[-1][2]


def unit_chromaticity(ct, green_shift=0.0):
    r_over_g, b_over_g = curve_at(ct)
    g = 1.0 + green_shift
    total = r_over_g + g + b_over_g
    return r_over_g / total, b_over_g / total


def light_set(sources):
    chromaticities = [unit_chromaticity(ct) for _, ct in sources]
    return {"std": [0.012 + 0.002 * (i % 3) for i in range(len(sources))],
            "weight": [1.0] * len(sources),
            "wb_r": [r for r, _ in chromaticities], "wb_b": [b for _, b in chromaticities],
            "illuminants": [name for name, _ in sources]}


def pipeline():
    indoor = [("2300K", 2300), ("2600K", 2600), ("2800K", 2800), ("3200K", 3200),
              ("3500K", 3500), ("3800K", 3800), ("4100K", 4100)]
    outdoor = [("F11", 4000), ("F12", 3000), ("3000K", 3000), ("4300K", 4300), ("4700K", 4700), ("5000K", 5000), ("5300K", 5300), ("D55", 5500),
               ("5800K", 5800), ("D65", 6500), ("6800K", 6800), ("7000K", 7000),
               ("7200K", 7200), ("D75", 7500)]
    config = {"indoor": light_set(indoor), "outdoor": light_set(outdoor), "wmap_delta": 0.005,
              "noise_compensation_factor": 0.0, "max_runs_per_second": 1000.0, "wb_stat_to_file": 0,
              "average_weight_map": [0.0, 1.0], "half_time_map": [0.0, 0.0], "imagetool_debug": True}
    return {"blocks": [{"name": "awb", "type": "AWB", "config": config}]}


def still(index):
    """Grey blocks under the still's light with a coloured patch that pulls the estimate off."""
    light = 2400.0 + (index * 347) % 5000
    patch_ct = 4000.0 if index % 2 else 6000.0
    blocks = []
    for i in range(48):
        ct = patch_ct if i < 6 + index % 9 else light
        r, b = unit_chromaticity(ct, 0.03 * math.sin(i + index) if i % 5 == 0 else 0.0)
        blocks += [300 + 17 * (i % 7), round(512 * r), round(512 * b), 1024]
    r_over_g, b_over_g = curve_at(light)
    camera_r, camera_b = curve_at(light * (0.93 + 0.14 * ((index * 7) % 10) / 10))
    group = GROUPS[index % len(GROUPS)]
    return {"in": {"awb.stat_in": {"blocks": blocks, "width": 8, "height": 6},
                   "awb.frame_time_in": {"field1": 1000000 * (index + 1), "field2": 1}},
            "truth": {"light": "%dK" % light, "rgb": [r_over_g, 1.0, b_over_g]},
            "meta": {"group": group, "scene": "%s-%03d" % (group[:3], index), "sensor": "synthetic",
                     "lux": round(10 ** (0.5 + 3.5 * ((index * 13) % 17) / 16), 1), "true_ct": light,
                     "camera_rgb": [camera_r, 1.0, camera_b], "camera_ct": light * 1.02}}


def write_set(folder, count=161, offset=0):
    """pipeline.json, curve.json and stills.jsonl (a mode line, then stills offset to offset +
    count - 1) in `folder`."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "pipeline.json"), "w") as file:
        json.dump(pipeline(), file)
    with open(os.path.join(folder, "curve.json"), "w") as file:
        json.dump({"ct": [k[0] for k in CURVE], "r_over_g": [k[1] for k in CURVE],
                   "b_over_g": [k[2] for k in CURVE]}, file)
    with open(os.path.join(folder, "stills.jsonl"), "w") as file:
        file.write(json.dumps({"in": {"awb.ZENTA_WhiteBalance": "auto_outdoor"}}) + "\n")
        for index in range(offset, offset + count):
            file.write(json.dumps(still(index)) + "\n")
