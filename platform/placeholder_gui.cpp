// replaced as the gui grows
