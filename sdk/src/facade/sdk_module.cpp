// The scene SDK library.
