// The driver itself comes from the halvusb_core objects.
