#!/usr/bin/env python3
"""Makes the web page: one HTML file holding the program's JavaScript and its WebAssembly
(the game's data and font inside), the WebAssembly gzip-compressed and in base64, which the
page unpacks with the browser's own DecompressionStream (page.js)."""
import argparse
import base64
import gzip
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--shell", required=True, help="the page's HTML, with {{{ SCRIPT }}}")
    parser.add_argument("--js", required=True, help="emscripten's JavaScript")
    parser.add_argument("--wasm", required=True, help="emscripten's WebAssembly")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with open(args.shell, encoding="utf-8") as f:
        shell = f.read()
    with open(args.js, encoding="utf-8") as f:
        js = f.read()
    with open(args.wasm, "rb") as f:
        wasm = f.read()
    if "{{{ SCRIPT }}}" not in shell:
        sys.exit(f"make_page: {args.shell} has no {{{{{{ SCRIPT }}}}}}")
    if "</script" in js:
        sys.exit(f"make_page: {args.js} holds a </script>, which would end the page's script")
    packed = base64.b64encode(gzip.compress(wasm, compresslevel=9, mtime=0)).decode("ascii")
    script = (f'<script>var korveltWasm = "{packed}";</script>\n'
              f"<script>\n{js}\n</script>")
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(shell.replace("{{{ SCRIPT }}}", script))


if __name__ == "__main__":
    main()
