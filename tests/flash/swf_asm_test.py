"""The SWF assembler's encodings, checked against values worked out by hand from the formats."""
import os
import struct
import sys
import unittest

sys.path.insert(0, sys.argv.pop(1))
import swf_asm  # noqa: E402
from swf_asm import Abc, Code  # noqa: E402


class EncodingTest(unittest.TestCase):
    def test_variable_length_integers(self):
        for value, encoded in [(0, b"\x00"), (127, b"\x7f"), (128, b"\x80\x01"), (300, b"\xac\x02"),
                               ((1 << 30) - 1, b"\xff\xff\xff\xff\x03")]:
            self.assertEqual(swf_asm.u30(value), encoded, value)
        self.assertEqual(swf_asm.s32(-1), b"\xff\xff\xff\xff\x0f")
        with self.assertRaises(ValueError):
            swf_asm.u30(1 << 30)

    def test_branches_are_relative_to_the_next_instruction(self):
        abc = Abc()
        code = Code(abc.pool)
        code.mark("top").label().jump("end").pushtrue().pop().mark("end").jump("top").returnvoid()
        self.assertEqual(code.assemble(),
                         b"\x09" + b"\x10\x02\x00\x00" + b"\x26\x29" + b"\x10" + struct.pack("<i", -11)[:3] + b"\x47")

    def test_undefined_label_and_wrong_operands_are_refused(self):
        code = Code(Abc().pool)
        code.jump("nowhere")
        with self.assertRaises(ValueError):
            code.assemble()
        with self.assertRaises(ValueError):
            Code(Abc().pool).op("pushstring")

    def test_movie_header_and_tags(self):
        movie = swf_asm.swf(b"ABC", "Main", 640, 100)
        self.assertEqual(movie[:4], b"FWS\x0a")
        self.assertEqual(struct.unpack("<I", movie[4:8])[0], len(movie))
        # Frame size: 15-bit fields, 0..12800 by 0..2000 twips.
        self.assertEqual(movie[8], 15 << 3)
        self.assertTrue(movie.endswith(b"\x40\x00\x00\x00"))  # ShowFrame, End
        self.assertIn(b"Main\x00", movie)

    def test_demo_movie_builds(self):
        sys.path.insert(0, os.path.dirname(swf_asm.__file__))
        import demo_movie
        movie = demo_movie.build()
        self.assertEqual(movie[:3], b"FWS")
        for name in [b"DemoGame\x00", b"navigateToURL", b"getfile,", b"quorvaneMovieReady"]:
            self.assertIn(name, movie)


if __name__ == "__main__":
    unittest.main()
