"""A small assembler for SWF files with AVM2 (ActionScript 3) bytecode.

It knows just enough of the formats to build a one-frame movie whose document class is
written in AVM2 instructions: the SWF container and its tags, the ABC constant pools,
methods, classes with slots and methods, scripts and method bodies, and branch labels.
"""
import struct

# Namespace kinds.
PACKAGE_NS = 0x16
PACKAGE_INTERNAL_NS = 0x17
PROTECTED_NS = 0x18
# Multiname kinds.
QNAME = 0x07
# Trait kinds.
TRAIT_SLOT = 0
TRAIT_METHOD = 1
TRAIT_CLASS = 4
# Instance flags.
CLASS_SEALED = 0x01
CLASS_PROTECTED_NS = 0x08


def u30(value):
    if value < 0 or value >= 1 << 30:
        raise ValueError(f"u30 out of range: {value}")
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def s32(value):
    # Same variable-length form as u30, over the two's complement 32-bit value.
    value &= 0xFFFFFFFF
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def s24(value):
    return struct.pack("<i", value)[:3]


class ConstantPool:
    def __init__(self):
        self.ints, self.strings, self.namespaces, self.multinames = [], [], [], []

    @staticmethod
    def _index(table, item):
        if item not in table:
            table.append(item)
        return table.index(item) + 1

    def int(self, value):
        return self._index(self.ints, value)

    def string(self, text):
        return self._index(self.strings, text)

    def namespace(self, kind, name):
        return self._index(self.namespaces, (kind, self.string(name)))

    def qname(self, name, package="", kind=PACKAGE_NS):
        return self._index(self.multinames, (QNAME, self.namespace(kind, package), self.string(name)))

    def encode(self):
        out = bytearray()
        out += u30(len(self.ints) + 1 if self.ints else 0)
        for value in self.ints:
            out += s32(value)
        out += u30(0)  # uints
        out += u30(0)  # doubles
        out += u30(len(self.strings) + 1 if self.strings else 0)
        for text in self.strings:
            data = text.encode("utf-8")
            out += u30(len(data)) + data
        out += u30(len(self.namespaces) + 1 if self.namespaces else 0)
        for kind, name in self.namespaces:
            out += bytes([kind]) + u30(name)
        out += u30(0)  # namespace sets
        out += u30(len(self.multinames) + 1 if self.multinames else 0)
        for kind, ns, name in self.multinames:
            out += bytes([kind]) + u30(ns) + u30(name)
        return bytes(out)


class Code:
    """One method body's instructions. Names resolve through the pool; labels patch branches."""

    OPS = {
        "label": (0x09, ""), "jump": (0x10, "b"), "iftrue": (0x11, "b"), "iffalse": (0x12, "b"),
        "ifeq": (0x13, "b"), "ifne": (0x14, "b"), "iflt": (0x15, "b"), "ifle": (0x16, "b"),
        "ifgt": (0x17, "b"), "ifge": (0x18, "b"),
        "popscope": (0x1D, ""), "pushnull": (0x20, ""), "pushbyte": (0x24, "s8"),
        "pushshort": (0x25, "u30"), "pushtrue": (0x26, ""), "pushfalse": (0x27, ""), "pop": (0x29, ""),
        "dup": (0x2A, ""), "swap": (0x2B, ""), "pushstring": (0x2C, "str"), "pushint": (0x2D, "int"),
        "pushscope": (0x30, ""), "returnvoid": (0x47, ""), "returnvalue": (0x48, ""),
        "constructsuper": (0x49, "u30"), "constructprop": (0x4A, "mn,u30"), "callproperty": (0x46, "mn,u30"),
        "callpropvoid": (0x4F, "mn,u30"), "newobject": (0x55, "u30"), "newclass": (0x58, "u30"),
        "findpropstrict": (0x5D, "mn"), "findproperty": (0x5E, "mn"), "getlex": (0x60, "mn"),
        "setproperty": (0x61, "mn"), "getlocal": (0x62, "u30"), "setlocal": (0x63, "u30"),
        "getproperty": (0x66, "mn"), "initproperty": (0x68, "mn"), "convert_s": (0x70, ""),
        "convert_i": (0x73, ""), "coerce_a": (0x82, ""), "add": (0xA0, ""), "subtract": (0xA1, ""),
        "urshift": (0xA7, ""), "bitand": (0xA8, ""), "bitxor": (0xAA, ""), "increment_i": (0xC0, ""),
        "getlocal0": (0xD0, ""), "getlocal1": (0xD1, ""), "getlocal2": (0xD2, ""), "getlocal3": (0xD3, ""),
        "setlocal1": (0xD5, ""), "setlocal2": (0xD6, ""), "setlocal3": (0xD7, ""),
    }

    def __init__(self, pool):
        self.pool = pool
        self.out = bytearray()
        self.labels = {}
        self.fixups = []  # (position of the s24, offset base, label)

    def mark(self, name):
        self.labels[name] = len(self.out)
        return self

    def op(self, name, *args):
        code, form = self.OPS[name]
        self.out.append(code)
        kinds = form.split(",") if form else []
        if len(kinds) != len(args):
            raise ValueError(f"{name} takes {len(kinds)} operands, got {len(args)}")
        for kind, arg in zip(kinds, args):
            if kind == "u30":
                self.out += u30(arg)
            elif kind == "s8":
                self.out += struct.pack("<b", arg)
            elif kind == "str":
                self.out += u30(self.pool.string(arg))
            elif kind == "int":
                self.out += u30(self.pool.int(arg))
            elif kind == "mn":
                self.out += u30(self.pool.qname(*arg) if isinstance(arg, tuple) else self.pool.qname(arg))
            elif kind == "b":
                self.fixups.append((len(self.out), arg))
                self.out += b"\0\0\0"
        return self

    def __getattr__(self, name):
        if name in Code.OPS:
            return lambda *args: self.op(name, *args)
        raise AttributeError(name)

    def assemble(self):
        for position, label in self.fixups:
            if label not in self.labels:
                raise ValueError(f"undefined label {label}")
            self.out[position:position + 3] = s24(self.labels[label] - (position + 3))
        return bytes(self.out)


class Abc:
    def __init__(self):
        self.pool = ConstantPool()
        self.methods = []  # (param count, name)
        self.bodies = []
        self.classes = []
        self.scripts = []

    def method(self, params, code, locals_, max_stack=16, scope_depth=(0, 8), name=""):
        index = len(self.methods)
        self.methods.append((params, self.pool.string(name) if name else 0))
        self.bodies.append((index, max_stack, locals_, scope_depth, code))
        return index

    def _traits(self, traits):
        out = bytearray(u30(len(traits)))
        for trait in traits:
            kind, name = trait[0], trait[1]
            out += u30(name) + bytes([kind])
            if kind == TRAIT_SLOT:
                out += u30(trait[2]) + u30(0) + u30(0)  # slot id, any type, no value
            elif kind == TRAIT_METHOD:
                out += u30(0) + u30(trait[2])  # disp id, method
            elif kind == TRAIT_CLASS:
                out += u30(trait[2]) + u30(trait[3])  # slot id, class index
        return out

    def add_class(self, name, super_name, iinit, cinit, instance_traits, protected_ns):
        self.classes.append((name, super_name, iinit, cinit, instance_traits, protected_ns))
        return len(self.classes) - 1

    def add_script(self, init, traits):
        self.scripts.append((init, traits))

    def encode(self):
        out = bytearray(struct.pack("<HH", 16, 46))
        # Bodies are assembled first: their operands fill the constant pool.
        bodies = [(index, stack, locals_, depth, code.assemble()) for index, stack, locals_, depth, code in self.bodies]
        classes = [(c, self._traits(c[4])) for c in self.classes]
        scripts = [(init, self._traits(traits)) for init, traits in self.scripts]
        out += self.pool.encode()
        out += u30(len(self.methods))
        for params, name in self.methods:
            out += u30(params) + u30(0) + b"".join(u30(0) for _ in range(params)) + u30(name) + b"\0"
        out += u30(0)  # metadata
        out += u30(len(classes))
        for (name, super_name, iinit, _, _, protected_ns), traits in classes:
            out += u30(name) + u30(super_name) + bytes([CLASS_SEALED | CLASS_PROTECTED_NS]) + u30(protected_ns)
            out += u30(0) + u30(iinit) + traits
        for (_, _, _, cinit, _, _), _ in classes:
            out += u30(cinit) + u30(0)
        out += u30(len(scripts))
        for init, traits in scripts:
            out += u30(init) + traits
        out += u30(len(bodies))
        for index, stack, locals_, (init_depth, max_depth), code in bodies:
            out += u30(index) + u30(stack) + u30(locals_) + u30(init_depth) + u30(max_depth)
            out += u30(len(code)) + code + u30(0) + u30(0)
        return bytes(out)


def _tag(code, body):
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


def _rect(width_twips, height_twips):
    bits = max(width_twips, height_twips).bit_length() + 1
    fields = [0, width_twips, 0, height_twips]
    value, count = bits, 5
    for field in fields:
        value = (value << bits) | field
        count += bits
    pad = (-count) % 8
    value <<= pad
    return value.to_bytes((count + pad) // 8, "big")


def swf(abc_bytes, document_class, width, height, background=(0, 0, 0), frame_rate=24, version=10):
    tags = bytearray()
    tags += _tag(69, struct.pack("<I", 0x09))  # FileAttributes: AS3, network access
    tags += _tag(9, bytes(background))  # SetBackgroundColor
    tags += _tag(82, struct.pack("<I", 1) + b"\0" + abc_bytes)  # DoABC, lazy initialise
    tags += _tag(76, struct.pack("<HH", 1, 0) + document_class.encode("utf-8") + b"\0")  # SymbolClass
    tags += struct.pack("<H", 1 << 6)  # ShowFrame
    tags += struct.pack("<H", 0)  # End
    body = _rect(width * 20, height * 20) + struct.pack("<HH", frame_rate << 8, 1) + bytes(tags)
    return b"FWS" + bytes([version]) + struct.pack("<I", 8 + len(body)) + body
