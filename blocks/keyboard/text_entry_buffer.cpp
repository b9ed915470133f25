// Placeholder until the text buffer lands.
