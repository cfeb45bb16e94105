"""A standard VISA client, PyVISA as Debian ships it, drives the default bench through libkvbvisa.

Run: python3 KVBVisaPyVisaTest.py <path of libkvbvisa.so>
"""
import os
import sys
import time
import unittest

import pyvisa
from pyvisa import constants
from pyvisa.constants import AccessModes, StatusCode

# The default bench, in-process: neither a bench file nor a vendor library.
os.environ.pop("KVBTOOL_SIM_BENCH", None)
os.environ.pop("KVBTOOL_VISA_LIBRARY", None)

LIBRARY = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("KVBVISA_LIBRARY", "")
MAIN_UNIT = "USB0::0x7E51::0x1C8E::73100042::INSTR"
REMOTE_BOX = "USB0::0x7E51::0x2B94::29400007::RAW"
IDENTITY = "Vorquell,RQ7310,73100042,2.4.1\n"


class DefaultBench(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rm = pyvisa.ResourceManager(LIBRARY)

    @classmethod
    def tearDownClass(cls):
        cls.rm.close()

    def open_main_unit(self, name=MAIN_UNIT, **kwargs):
        unit = self.rm.open_resource(name, **kwargs)
        self.addCleanup(unit.close)
        return unit

    def test_lists_both_devices(self):
        self.assertEqual(self.rm.list_resources("?*"), (MAIN_UNIT, REMOTE_BOX))
        self.assertEqual(self.rm.list_resources(), (MAIN_UNIT,))
        info = self.rm.resource_info(MAIN_UNIT)
        self.assertEqual(info.interface_type, constants.InterfaceType.usb)
        self.assertEqual(info.interface_board_number, 0)
        self.assertEqual(info.resource_class, "INSTR")
        box = self.rm.resource_info(REMOTE_BOX)
        self.assertEqual(box.resource_class, "RAW")

    def test_every_spelling_opens_the_main_unit(self):
        expanded = self.rm.resource_info(MAIN_UNIT).resource_name
        # (PyVISA itself reads a lower-case class as the interface number, so the class stays upper.)
        for name in (MAIN_UNIT, expanded, "USB0::0x7e51::0x1c8e::73100042::INSTR",
                     "USB::0x7E51::0x1C8E::73100042::0::INSTR"):
            with self.subTest(name=name):
                unit = self.rm.open_resource(name)
                try:
                    self.assertEqual(unit.query("*IDN?"), IDENTITY)
                    self.assertEqual(unit.resource_name, MAIN_UNIT)
                finally:
                    unit.close()

    def test_attributes(self):
        unit = self.open_main_unit()
        self.assertEqual(unit.resource_class, "INSTR")
        self.assertEqual(unit.interface_type, constants.InterfaceType.usb)
        self.assertEqual(unit.interface_number, 0)
        self.assertEqual(unit.manufacturer_id, 0x7E51)
        self.assertEqual(unit.manufacturer_name, "Vorquell")
        self.assertEqual(unit.model_code, 0x1C8E)
        self.assertEqual(unit.model_name, "RQ7310")
        self.assertEqual(unit.serial_number, "73100042")
        self.assertTrue(unit.resource_manufacturer_name)
        self.assertGreater(unit.spec_version, 0)

    def test_exclusive_lock_keeps_others_out_and_nests(self):
        owner = self.open_main_unit(access_mode=AccessModes.exclusive_lock)
        self.assertEqual(owner.lock_state, AccessModes.exclusive_lock)
        with self.assertRaises(pyvisa.VisaIOError) as refused:
            self.rm.open_resource(MAIN_UNIT, access_mode=AccessModes.exclusive_lock, open_timeout=50)
        self.assertEqual(refused.exception.error_code, StatusCode.error_resource_locked)
        # The client's own numbering of the nested-lock results.
        _, status = self.rm.visalib.lock(owner.session, AccessModes.exclusive_lock, 100, None)
        self.assertEqual(status, StatusCode.success_nested_exclusive)
        self.assertEqual(self.rm.visalib.unlock(owner.session), StatusCode.success_nested_exclusive)
        self.assertEqual(owner.query("*IDN?"), IDENTITY)
        owner.close()

        first = self.open_main_unit()
        second = self.open_main_unit()
        key, status = self.rm.visalib.lock(first.session, AccessModes.shared_lock, 100, "bench")
        self.assertEqual(status, StatusCode.success)
        _, status = self.rm.visalib.lock(first.session, AccessModes.shared_lock, 100, key)
        self.assertEqual(status, StatusCode.success_nested_shared)
        _, status = self.rm.visalib.lock(second.session, AccessModes.shared_lock, 100, key)
        self.assertEqual(status, StatusCode.success)
        self.assertEqual(second.query("*IDN?"), IDENTITY)

    def test_channels_and_memory_image(self):
        unit = self.open_main_unit()
        self.assertEqual(unit.query(":ROUT:ESCAN?"), "(1,CameraPulsed,8230,1234,32,1)\n")
        # The image holds newline bytes: read with the termination character off.
        unit.read_termination = None
        image = unit.query_binary_values("ROUT:MMEM:DATA? (@1)", datatype="B", container=bytes)
        self.assertEqual(image[0:2], b"\x00\x01")
        self.assertEqual(int.from_bytes(image[4:6], "big"), len(image))
        check = 0
        for byte in image[:29]:
            check ^= byte
        self.assertEqual(check, 0)
        self.assertEqual(int.from_bytes(image[19:21], "big"), 8230)
        self.assertEqual(int.from_bytes(image[21:24], "big"), 1234)
        # The block's completion was read with it: the next query starts clean.
        unit.read_termination = "\n"
        self.assertEqual(unit.query("*IDN?"), IDENTITY.rstrip("\n"))
        self.assertEqual(unit.query(":SYST:ERR?"), '0,"No error"')

    def test_error_queue_and_status_byte(self):
        unit = self.open_main_unit()
        unit.write(":BOGUS")
        self.assertTrue(unit.read_stb() & 0x04)
        self.assertTrue(unit.query(":SYST:ERR?").startswith("-113,"))
        self.assertEqual(unit.query(":SYST:ERR?"), '0,"No error"\n')
        self.assertFalse(unit.stb & 0x04)
        unit.clear()
        self.assertEqual(unit.query("*IDN?"), IDENTITY)

    def test_measurement_and_fetch(self):
        unit = self.open_main_unit()
        unit.read_termination = "\n"
        unit.write(":ROUT:CLOS:LLIS 0;:INIT")
        deadline = time.monotonic() + 10
        event = 0
        while time.monotonic() < deadline:
            event = int(unit.query(":STAT:OPER:EVEN?"))
            if event & 0x200:
                break
            time.sleep(0.02)
        self.assertTrue(event & 0x200, "no result within 10 s")
        flux = unit.query_ascii_values(":FETC:ARR:FLUX? 32")
        self.assertEqual(len(flux), 32)
        for value in flux:
            self.assertAlmostEqual(value, 63.866, delta=0.01)

    def test_remote_box(self):
        box = self.rm.open_resource(REMOTE_BOX, access_mode=AccessModes.exclusive_lock)
        self.addCleanup(box.close)
        with self.assertRaises(pyvisa.VisaIOError) as refused:
            self.rm.open_resource(REMOTE_BOX, access_mode=AccessModes.exclusive_lock, open_timeout=50)
        self.assertEqual(refused.exception.error_code, StatusCode.error_resource_locked)
        self.assertEqual(box.serial_number, "29400007")
        data, status = self.rm.visalib.usb_control_in(box.session, 0xC0, 0xFF, 0x370B, 0, 1)
        self.assertEqual((data, status), (b"\x01", StatusCode.success))
        self.assertEqual(self.rm.visalib.usb_control_out(box.session, 0x41, 2, 2, 0, b""), StatusCode.success)
        box.timeout = 1000
        for word in (b"\x01\x00\x00\x00", b"\x00\x00\x00\x00"):
            box.write_raw(word)
            self.assertEqual(box.read_bytes(4), b"\x00\x00\x00\x00")
        # A request the box does not know stalls.
        with self.assertRaises(pyvisa.VisaIOError) as stalled:
            self.rm.visalib.usb_control_in(box.session, 0xC0, 0x01, 0, 0, 1)
        self.assertEqual(stalled.exception.error_code, StatusCode.error_io)
        self.assertEqual(self.rm.visalib.usb_control_out(box.session, 0x41, 2, 0, 0, b""), StatusCode.success)
        box.close()

        # Without a lock the box answers as well.
        plain = self.rm.open_resource(REMOTE_BOX)
        self.addCleanup(plain.close)
        data, status = self.rm.visalib.usb_control_in(plain.session, 0xC0, 0xFF, 0x370B, 0, 1)
        self.assertEqual((data, status), (b"\x01", StatusCode.success))


if __name__ == "__main__":
    if not LIBRARY:
        sys.exit("usage: KVBVisaPyVisaTest.py <libkvbvisa.so>")
    unittest.main(argv=sys.argv[:1], verbosity=2)
