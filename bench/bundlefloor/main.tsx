/**
 * The sign-in screen's floor: React and the router alone, drawing one form
 * on one route. What the client's own sign-in road needs beyond this is
 * the sign-in flow, the store and the app's shell.
 */
import { createRoot } from 'react-dom/client';
import { createBrowserRouter, RouterProvider } from 'react-router';

const router = createBrowserRouter([
  {
    path: '*',
    element: (
      <form>
        <label>
          Email <input type="email" />
        </label>
        <button type="submit">Continue</button>
      </form>
    ),
  },
]);

createRoot(document.getElementById('root')!).render(<RouterProvider router={router} />);
