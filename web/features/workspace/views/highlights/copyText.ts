/** Puts a text on the clipboard; a clipboard that refuses or is missing is ignored. */
export function copyText(text: string): void {
  try {
    void navigator.clipboard?.writeText(text).catch(() => undefined);
  } catch {
    // No clipboard here: nothing to tell the user.
  }
}
