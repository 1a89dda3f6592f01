// The simulated line lives here.
