// A test program of the areas in the folders below: its tests come from their object libraries.
