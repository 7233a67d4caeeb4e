#!/usr/bin/env python3
"""Builds the demo game's movie: a one-frame AS3 movie whose document class shows the zone
and player from its flashvars, sends the launcher's client commands through navigateToURL
to new windows, and fetches one resource file from the local resource helper over a socket.

flashvars: zoneid, player, cmdurl (absolute address of client_command.html), portalurl,
helperport (0 or missing: no socket), resfile and resbase (the "getfile" path and base).
Page functions it calls through ExternalInterface (when the page allows script access):
quorvaneMovieReady(zone, player), quorvaneResource(key, length, crc32hex),
quorvaneSocketError(type). It offers the page sendScreen(value)."""
import base64
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import swf_asm  # noqa: E402
from swf_asm import TRAIT_CLASS, TRAIT_METHOD, TRAIT_SLOT, Abc, Code  # noqa: E402

SPRITE = ("Sprite", "flash.display")
TEXT_FIELD = ("TextField", "flash.text")
EXTERNAL = ("ExternalInterface", "flash.external")
URL_REQUEST = ("URLRequest", "flash.net")
NAVIGATE = ("navigateToURL", "flash.net")
SOCKET = ("Socket", "flash.net")
BYTE_ARRAY = ("ByteArray", "flash.utils")
ENCODE = "encodeURIComponent"

BUTTONS = [  # label, command, x
    ("1024x768", "1024*768", 10), ("1280x800", "1280*800", 112), ("Full screen", "full", 214),
    ("Free size", "0*0", 316), ("Restart helper", "restart", 418), ("Portal", "portal", 520)]
FIELDS = ["zone", "player", "cmdurl", "portalurl", "resfile", "resbase", "status", "sock", "buf"]


def build():
    abc = Abc()
    pool = abc.pool
    methods = {}

    def method(name, params, locals_, build_code):
        code = Code(pool)
        code.getlocal0().pushscope()
        build_code(code)
        methods[name] = abc.method(params, code, locals_, scope_depth=(4, 6))

    def ctor(c):
        c.getlocal0().constructsuper(0)
        c.getlocal0().getproperty("loaderInfo").getproperty("parameters").setlocal1()
        for field, var in [("zone", "zoneid"), ("player", "player"), ("cmdurl", "cmdurl"),
                           ("portalurl", "portalurl"), ("resfile", "resfile"), ("resbase", "resbase")]:
            c.getlocal0().getlocal1().getproperty(var).convert_s().setproperty(field)
        c.findpropstrict(TEXT_FIELD).constructprop(TEXT_FIELD, 0).setlocal2()
        c.getlocal2().pushshort(620).setproperty("width")
        c.getlocal2().pushshort(64).setproperty("height")
        c.getlocal2().pushtrue().setproperty("multiline")
        c.getlocal2().pushint(0xFFD98A).setproperty("textColor")
        c.getlocal2().pushstring("zone ").getlocal0().getproperty("zone").add()
        c.pushstring(" player ").add().getlocal0().getproperty("player").add().setproperty("text")
        c.getlocal0().getlocal2().setproperty("status")
        c.getlocal0().getlocal2().callpropvoid("addChild", 1)
        for label, command, x in BUTTONS:
            c.getlocal0().pushstring(label).pushstring(command).pushshort(x).callpropvoid("makeButton", 3)
        c.getlex(EXTERNAL).getproperty("available").iffalse("no_page")
        c.getlex(EXTERNAL).pushstring("sendScreen").getlocal0().getproperty("sendScreen")
        c.callpropvoid("addCallback", 2)
        c.getlex(EXTERNAL).pushstring("quorvaneMovieReady")
        c.getlocal0().getproperty("zone").getlocal0().getproperty("player").callpropvoid("call", 3)
        c.mark("no_page")
        c.getlocal1().getproperty("helperport").convert_i().setlocal3()
        c.getlocal3().pushbyte(0).ifle("done")
        c.getlocal0().getlocal3().callpropvoid("openSocket", 1)
        c.mark("done")
        c.returnvoid()

    def make_button(c):  # (label, command, x)
        c.findpropstrict(SPRITE).constructprop(SPRITE, 0).setlocal(4)
        c.getlocal(4).getlocal2().setproperty("name")
        c.getlocal(4).getlocal3().setproperty("x")
        c.getlocal(4).pushshort(70).setproperty("y")
        c.getlocal(4).getproperty("graphics").pushint(0x6B4A1C).callpropvoid("beginFill", 1)
        c.getlocal(4).getproperty("graphics").pushbyte(0).pushbyte(0).pushshort(96).pushbyte(24)
        c.callpropvoid("drawRect", 4)
        c.getlocal(4).getproperty("graphics").callpropvoid("endFill", 0)
        c.findpropstrict(TEXT_FIELD).constructprop(TEXT_FIELD, 0).setlocal(5)
        c.getlocal(5).getlocal1().setproperty("text")
        c.getlocal(5).pushfalse().setproperty("mouseEnabled")
        c.getlocal(5).pushshort(96).setproperty("width")
        c.getlocal(5).pushbyte(24).setproperty("height")
        c.getlocal(5).pushint(0xFFFFFF).setproperty("textColor")
        c.getlocal(4).getlocal(5).callpropvoid("addChild", 1)
        c.getlocal(4).pushtrue().setproperty("buttonMode")
        c.getlocal(4).pushstring("click").getlocal0().getproperty("onClick").callpropvoid("addEventListener", 2)
        c.getlocal0().getlocal(4).callpropvoid("addChild", 1)
        c.returnvoid()

    def on_click(c):  # (event)
        c.getlocal1().getproperty("currentTarget").getproperty("name").setlocal2()
        c.getlocal2().pushstring("restart").ifne("not_restart")
        c.getlocal0().pushstring("").pushstring("1").callpropvoid("command", 2).returnvoid()
        c.mark("not_restart")
        c.getlocal2().pushstring("portal").ifne("screen")
        c.findpropstrict(NAVIGATE).findpropstrict(URL_REQUEST).getlocal0().getproperty("portalurl")
        c.constructprop(URL_REQUEST, 1).pushstring("_top").callpropvoid(NAVIGATE, 2).returnvoid()
        c.mark("screen")
        c.getlocal0().getlocal2().pushstring("0").callpropvoid("command", 2).returnvoid()

    def send_screen(c):  # (value)
        c.getlocal0().getlocal1().convert_s().pushstring("0").callpropvoid("command", 2).returnvoid()

    def command(c):  # (screen, restart): the same address the page's own script opens
        c.getlocal0().getproperty("cmdurl").pushstring("?screen=").add()
        c.findpropstrict(ENCODE).getlocal1().callproperty(ENCODE, 1).add()
        c.pushstring("&server=").add()
        c.findpropstrict(ENCODE).getlocal0().getproperty("zone").callproperty(ENCODE, 1).add()
        c.pushstring("&playername=").add()
        c.findpropstrict(ENCODE).getlocal0().getproperty("player").callproperty(ENCODE, 1).add()
        c.pushstring("&restart=").add().getlocal2().add().setlocal3()
        c.findpropstrict(NAVIGATE).findpropstrict(URL_REQUEST).getlocal3().constructprop(URL_REQUEST, 1)
        c.pushstring("_blank").callpropvoid(NAVIGATE, 2).returnvoid()

    def show(c):  # (line)
        c.getlocal0().getproperty("status").getlocal0().getproperty("status").getproperty("text")
        c.pushstring("\n").add().getlocal1().add().setproperty("text").returnvoid()

    def open_socket(c):  # (port)
        c.getlocal0().findpropstrict(SOCKET).constructprop(SOCKET, 0).setproperty("sock")
        c.getlocal0().findpropstrict(BYTE_ARRAY).constructprop(BYTE_ARRAY, 0).setproperty("buf")
        for event, handler in [("connect", "onConnect"), ("socketData", "onData"),
                               ("ioError", "onSocketError"), ("securityError", "onSocketError")]:
            c.getlocal0().getproperty("sock").pushstring(event).getlocal0().getproperty(handler)
            c.callpropvoid("addEventListener", 2)
        c.getlocal0().getproperty("sock").pushstring("127.0.0.1").getlocal1().callpropvoid("connect", 2)
        c.returnvoid()

    def on_connect(c):  # (event): one framed "getfile" request
        c.findpropstrict(BYTE_ARRAY).constructprop(BYTE_ARRAY, 0).setlocal2()
        c.getlocal2().pushstring("getfile,").getlocal0().getproperty("resfile").add().pushstring(",").add()
        c.getlocal0().getproperty("resbase").add().callpropvoid("writeUTFBytes", 1)
        c.getlocal0().getproperty("sock").pushstring("littleEndian").setproperty("endian")
        c.getlocal0().getproperty("sock").getlocal2().getproperty("length").callpropvoid("writeInt", 1)
        c.getlocal0().getproperty("sock").getlocal2().callpropvoid("writeBytes", 1)
        c.getlocal0().getproperty("sock").callpropvoid("flush", 0)
        c.getlocal0().pushstring("requested ").getlocal0().getproperty("resfile").add().callpropvoid("show", 1)
        c.returnvoid()

    def on_data(c):  # (event): collects one reply frame, then shows its CRC-32
        c.getlocal0().getproperty("sock").getlocal0().getproperty("buf")
        c.getlocal0().getproperty("buf").getproperty("length").callpropvoid("readBytes", 2)
        c.getlocal0().getproperty("buf").setlocal2()
        c.getlocal2().pushstring("littleEndian").setproperty("endian")
        c.getlocal2().pushbyte(0).setproperty("position")
        c.getlocal2().getproperty("length").pushbyte(6).iflt("wait")
        c.getlocal2().callproperty("readUnsignedShort", 0).setlocal3()
        c.getlocal2().getproperty("length").getlocal3().pushbyte(6).add().iflt("wait")
        c.getlocal2().getlocal3().callproperty("readUTFBytes", 1).setlocal(4)
        c.getlocal2().callproperty("readInt", 0).setlocal(5)
        c.getlocal2().getproperty("length").getlocal3().pushbyte(6).add().getlocal(5).add().iflt("wait")
        c.pushint(-1).setlocal(6)
        c.pushbyte(0).setlocal(7)
        c.mark("byte").label()
        c.getlocal(7).getlocal(5).ifge("crc_done")
        c.getlocal(6).getlocal2().callproperty("readUnsignedByte", 0).bitxor().setlocal(6)
        c.pushbyte(0).setlocal(8)
        c.mark("bit").label()
        c.getlocal(8).pushbyte(8).ifge("next_byte")
        # crc = (crc >>> 1) ^ (0xEDB88320 & -(crc & 1))
        c.getlocal(6).pushbyte(1).urshift()
        c.pushint(-306674912).pushbyte(0).getlocal(6).pushbyte(1).bitand().subtract().bitand()
        c.bitxor().setlocal(6)
        c.getlocal(8).increment_i().setlocal(8).jump("bit")
        c.mark("next_byte")
        c.getlocal(7).increment_i().setlocal(7).jump("byte")
        c.mark("crc_done")
        c.getlocal(6).pushint(-1).bitxor().pushbyte(0).urshift().pushbyte(16).callproperty("toString", 1)
        c.setlocal(9)
        c.getlocal0().pushstring("resource ").getlocal(4).add().pushstring(": ").add().getlocal(5).add()
        c.pushstring(" bytes, crc32 ").add().getlocal(9).add().callpropvoid("show", 1)
        c.getlocal0().findpropstrict(BYTE_ARRAY).constructprop(BYTE_ARRAY, 0).setproperty("buf")
        c.getlex(EXTERNAL).getproperty("available").iffalse("wait")
        c.getlex(EXTERNAL).pushstring("quorvaneResource").getlocal(4).getlocal(5).getlocal(9)
        c.callpropvoid("call", 4)
        c.mark("wait")
        c.returnvoid()

    def on_socket_error(c):  # (event)
        c.getlocal0().pushstring("socket ").getlocal1().getproperty("type").add().callpropvoid("show", 1)
        c.getlex(EXTERNAL).getproperty("available").iffalse("end")
        c.getlex(EXTERNAL).pushstring("quorvaneSocketError").getlocal1().getproperty("type")
        c.callpropvoid("call", 2)
        c.mark("end")
        c.returnvoid()

    method("iinit", 0, 4, ctor)
    method("makeButton", 3, 6, make_button)
    method("onClick", 1, 3, on_click)
    method("sendScreen", 1, 2, send_screen)
    method("command", 2, 4, command)
    method("show", 1, 2, show)
    method("openSocket", 1, 2, open_socket)
    method("onConnect", 1, 3, on_connect)
    method("onData", 1, 10, on_data)
    method("onSocketError", 1, 2, on_socket_error)

    cinit_code = Code(pool)
    cinit_code.getlocal0().pushscope().returnvoid()
    cinit = abc.method(0, cinit_code, 1, scope_depth=(3, 4))

    instance_traits = [(TRAIT_SLOT, pool.qname(field), i + 1) for i, field in enumerate(FIELDS)]
    instance_traits += [(TRAIT_METHOD, pool.qname(name), index) for name, index in methods.items()
                        if name != "iinit"]
    class_name = pool.qname("DemoGame")
    klass = abc.add_class(class_name, pool.qname(*SPRITE), methods["iinit"], cinit, instance_traits,
                          pool.namespace(swf_asm.PROTECTED_NS, "DemoGame"))

    script_code = Code(pool)
    script_code.getlocal0().pushscope()
    script_code.getlocal0().getlex(SPRITE).newclass(klass).initproperty("DemoGame").returnvoid()
    script_init = abc.method(0, script_code, 1, scope_depth=(1, 3))
    abc.add_script(script_init, [(TRAIT_CLASS, class_name, 1, klass)])
    return swf_asm.swf(abc.encode(), "DemoGame", 640, 100, background=(0x16, 0x0D, 0x1F))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: demo_movie.py OUTPUT.swf")
    data = build()
    # The movie, and its base64 text for pages that carry it inline.
    for path, content in [(sys.argv[1], data), (sys.argv[1] + ".b64", base64.b64encode(data))]:
        with open(path + ".tmp", "wb") as f:
            f.write(content)
        os.replace(path + ".tmp", path)
