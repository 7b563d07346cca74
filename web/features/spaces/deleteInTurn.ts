/**
 * Deletes the given ids one after the other and stops at the first failure.
 * Returns the ids that went, in order; the rest were not tried.
 */
export async function deleteInTurn(
  ids: readonly string[],
  deleteOne: (id: string) => Promise<unknown>,
): Promise<string[]> {
  const deleted: string[] = [];
  for (const id of ids) {
    try {
      await deleteOne(id);
    } catch {
      break;
    }
    deleted.push(id);
  }
  return deleted;
}
