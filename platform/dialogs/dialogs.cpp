// Dialog layer: filled in with the OS services.
