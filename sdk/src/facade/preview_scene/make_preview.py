#!/usr/bin/env python3
"""Builds the SDK's built-in material-preview archive.

Makes the two images of the scene with oiiotool (a small sky gradient as EXR
and a checker texture as PNG), packs them with preview.kfa into a zipped scene
archive (the scene file at the root under the name preview.kfx, the images
under res/) and writes that archive as one zlib stream, preview.kfz.z, which
the build embeds unchanged. The scene file is stored in text form; the scene
reader tells text from binary by the file's first bytes, not by its name.

Run from anywhere: python3 make_preview.py
"""
import os
import subprocess
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def make_images(folder):
    sky = os.path.join(folder, "preview_sky.exr")
    texture = os.path.join(folder, "preview_texture.png")
    # Sky: light blue at the zenith fading to a warm grey at the nadir.
    subprocess.run(["oiiotool", "--pattern", "fill:top=0.55,0.7,1.0:bottom=0.3,0.27,0.24", "64x32", "3",
                    "-d", "half", "--compression", "zip", "-o", sky], check=True)
    # Texture: an 8 x 8 checker of two muted colours.
    subprocess.run(["oiiotool", "--pattern", "checker:width=8:height=8:color1=0.8,0.3,0.1:color2=0.9,0.85,0.7",
                    "64x64", "3", "-d", "uint8", "-o", texture], check=True)
    return sky, texture


def main():
    with tempfile.TemporaryDirectory() as tmp:
        sky, texture = make_images(tmp)
        archive = os.path.join(tmp, "preview.kfz")
        # Fixed entry times keep the archive's bytes the same from run to run.
        stamp = (2024, 10, 14, 0, 0, 0)
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            entries = [("preview.kfx", os.path.join(HERE, "preview.kfa")),
                       ("res/preview_sky.exr", sky),
                       ("res/preview_texture.png", texture)]
            for name, path in entries:
                info = zipfile.ZipInfo(name, stamp)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o644 << 16
                with open(path, "rb") as f:
                    z.writestr(info, f.read())
        with open(archive, "rb") as f:
            data = f.read()
    packed = zlib.compress(data, 9)
    with open(os.path.join(HERE, "preview.kfz.z"), "wb") as f:
        f.write(packed)
    print("preview.kfz: %d bytes, preview.kfz.z: %d bytes" % (len(data), len(packed)))


if __name__ == "__main__":
    main()
