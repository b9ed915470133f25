// Placeholder until the text buffer tests land.
